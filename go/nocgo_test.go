//go:build !cgo

package nibhex

import "testing"

func TestKernel(t *testing.T) {
	if Kernel() != "go" {
		t.Errorf("Kernel() = %q without cgo, want \"go\"", Kernel())
	}
}

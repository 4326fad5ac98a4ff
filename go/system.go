//go:build cgo && nibhex_system

package nibhex

// The system's library, as its development package installs it.

// #cgo pkg-config: nibhex
import "C"

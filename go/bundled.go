//go:build cgo && !nibhex_system

package nibhex

// The library built from its own sources, which come with the package.

// #cgo CPPFLAGS: -I${SRCDIR}/internal/clib
import "C"

import _ "nibhex/internal/clib"

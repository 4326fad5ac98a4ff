//! Builds libnibhex from the C++ sources under c/ (or finds the installed one
//! through pkg-config) and links it statically.
//!
//! As the project's CMake build does: each instruction set's kernel is built
//! with its own flags (the CPU is checked at run time before one is used),
//! everything without exceptions or RTTI, so that nothing of the C++ runtime
//! is needed, and optimised in every profile, since the kernels are the
//! library and run many times slower unoptimised.

use std::env;
use std::path::{Path, PathBuf};

const MIN_VERSION: &str = "1.7.0";

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let c = root.join("c");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=c");
    println!("cargo:rerun-if-env-changed=NIBHEX_SYS_USE_PKG_CONFIG");

    let wants_system =
        env::var_os("CARGO_FEATURE_SYSTEM").is_some() || env::var("NIBHEX_SYS_USE_PKG_CONFIG").is_ok_and(|v| v == "1");
    if wants_system {
        link_system();
    } else {
        build_bundled(&c);
    }
}

fn link_system() {
    match pkg_config::Config::new()
        .atleast_version(MIN_VERSION)
        .statik(true)
        .probe("nibhex")
    {
        Ok(library) => {
            if let Some(include) = library.include_paths.first() {
                println!("cargo:include={}", include.display());
            }
        }
        Err(error) => panic!(
            "nibhex-sys: the system library was asked for (feature `system` or NIBHEX_SYS_USE_PKG_CONFIG=1), \
             but pkg-config found no nibhex >= {MIN_VERSION}: {error}"
        ),
    }
}

fn target_cfg(name: &str) -> String {
    env::var(format!("CARGO_CFG_TARGET_{name}")).unwrap_or_default()
}

/// A cc build of C++20 with the library's own flags.
fn base(c: &Path) -> cc::Build {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .cpp_link_stdlib(None)
        .opt_level(2)
        .std("c++20")
        .include(c.join("include"))
        .include(c.join("src"))
        .define("NIBHEX_BUILDING", None)
        .flag("-fno-exceptions")
        .flag("-fno-rtti")
        .flag("-fvisibility=hidden")
        .flag("-fvisibility-inlines-hidden")
        .warnings(false);
    build
}

fn build_bundled(c: &Path) {
    let arch = target_cfg("ARCH");
    let target = env::var("TARGET").unwrap_or_default();
    let probe_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));

    if base(c).get_compiler().is_like_msvc() {
        panic!(
            "nibhex-sys: the bundled library needs GCC or Clang (C++20 with GNU extensions); \
             MSVC cannot build it for {target}. Use a *-gnu target, or an installed libnibhex \
             (feature `system`, NIBHEX_SYS_USE_PKG_CONFIG=1)"
        );
    }
    // A compiler that takes -std=c++20 but lacks what the sources use (<span>,
    // constexpr of C++20) fails here, once, with a message that says so,
    // rather than with errors deep in the kernels.
    let probe = probe_dir.join("cxx20_probe.cpp");
    std::fs::write(
        &probe,
        "#include <span>\n#if __cplusplus < 202002L\n#error not C++20\n#endif\nint nibhex_probe(std::span<const int> s) { return static_cast<int>(s.size()); }\n",
    )
    .expect("OUT_DIR is writable");
    if let Err(error) = base(c).file(&probe).try_compile_intermediates() {
        panic!(
            "nibhex-sys: no C++20 compiler for {target}: the bundled libnibhex needs one (GCC 10 or \
             Clang 10 or later, with <span>). Install one, or name it with CXX or CXX_{}, or link an \
             installed libnibhex (feature `system`, NIBHEX_SYS_USE_PKG_CONFIG=1).\n{error}",
            target.replace('-', "_")
        );
    }

    let kernels = c.join("src/kernels");
    let mut library = base(c);
    library
        .file(c.join("src/encoder.cpp"))
        .file(kernels.join("dispatch.cpp"))
        .file(kernels.join("scalar.cpp"));
    let kernel_definition;
    let mut objects = Vec::new();
    match arch.as_str() {
        "x86_64" | "x86" => {
            kernel_definition = Some("NIBHEX_HAVE_X86_KERNELS");
            for (file, flags) in [
                ("sse2.cpp", &["-msse2"][..]),
                ("avx2.cpp", &["-mavx2"][..]),
                ("avx512bw.cpp", &["-mavx512f", "-mavx512bw"][..]),
                ("avx512vbmi.cpp", &["-mavx512f", "-mavx512bw", "-mavx512vbmi"][..]),
            ] {
                let mut kernel = base(c);
                kernel.define("NIBHEX_HAVE_X86_KERNELS", None).file(kernels.join(file));
                for flag in flags {
                    kernel.flag(flag);
                }
                objects.extend(kernel.compile_intermediates());
            }
        }
        // Advanced SIMD is part of AArch64: no flag.
        "aarch64" => {
            kernel_definition = Some("NIBHEX_HAVE_NEON_KERNEL");
            library.file(kernels.join("neon.cpp"));
        }
        "wasm32" => {
            kernel_definition = Some("NIBHEX_HAVE_SIMD128_KERNEL");
            library.flag("-msimd128").file(kernels.join("simd128.cpp"));
        }
        _ => kernel_definition = None,
    }
    if let Some(definition) = kernel_definition {
        library.define(definition, None);
    }
    library.objects(objects).compile("nibhex");
    println!("cargo:include={}", c.join("include").display());
}

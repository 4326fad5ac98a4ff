//! Nothing: the benchmark is benches/encode.rs.

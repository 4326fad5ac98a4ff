module nibhex/bench

go 1.22

require nibhex v0.0.0

replace nibhex => ../../go

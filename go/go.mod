module nibhex

go 1.22

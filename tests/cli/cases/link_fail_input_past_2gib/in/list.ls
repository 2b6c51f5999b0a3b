a.dat
big.dat nocomp

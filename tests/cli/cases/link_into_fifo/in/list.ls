%nocomp
a.dat

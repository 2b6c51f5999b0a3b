m.PB id=zz comp comp
e.pb
r.TB setfilename nocomp nocomp

a.dat
missing.dat id=zz

a.dat id=12a

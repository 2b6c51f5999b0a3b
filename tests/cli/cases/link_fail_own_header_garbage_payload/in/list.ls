x.AB

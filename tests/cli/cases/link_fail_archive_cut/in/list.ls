x.PB

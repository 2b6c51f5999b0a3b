%nocomp
len0.dat
len47.dat
len48.dat
len49.dat
len63.dat
len64.dat
len65.dat
ext/a.tex2d
ext/x
ext/x.tmxa
ext/x.Tm2
ext/x.tm
ext/d.v/x
ext/x.
ext/x.a-b
a.dat id=0x10
a.dat id=010
a.dat id=
a.dat id=-1
a.dat id=65536
a.dat ID=5 comp
a.dat id=3 id=7
a.dat	id=9	; id=8
%comp
%setfilename
a.dat NoCompress NOSETFILENAME x
%nocomp
a.dat compression setfile idx=4
a.dat nocomp setfilename
%nosetfilename
a.dat Comp
%SetFileName
data/img/a.dat
fffffffffff.bin
ffffffffffff.bin
fffffffffffffffffffffffffffffffffffffffffff.bin
%NOSETFILENAME
%compress
empty.dat
tile.dat
big.dat setfilename
%nocomp
tile.dat COMPRESS

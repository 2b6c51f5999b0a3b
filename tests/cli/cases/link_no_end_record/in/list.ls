%NOCOMP now
a.dat#old comp
%noendrecord x
a.dat

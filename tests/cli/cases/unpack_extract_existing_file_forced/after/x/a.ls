; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
%setfilename
a.dat

; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
0000.TB
0001.TB

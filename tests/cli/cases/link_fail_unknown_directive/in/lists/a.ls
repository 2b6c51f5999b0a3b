a.dat
; note
%foo

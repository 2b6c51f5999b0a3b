a.dat
alias.dat

/dev/zero
/dev/urandom nocomp

x.MB nocomp

// host stand-ins: filled in later

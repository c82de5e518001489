// The frame's guards and commands: the access code (F3) and F4, the login
// gate, closing the project, exit, layout reset, language change and help.

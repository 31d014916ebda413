# Names the keys pressed, one trace line each, until Escape.
DEBUGFILE "build/keys-trace.txt"
SCREENGRAPHICS OK 64 32
:next
INPUTCHAR K
DEBUGTEXT "Key: %K%"
IF K <> "ESCAPE" GOTO "next"
END

# What a page cannot do is refused as a failing system service; files the
# script writes live in the page's memory for as long as it is open.
DEBUGFILE "/build/services-trace.txt"
EXECUTE R "notepad.exe readme.txt"
DEBUGTEXT "EXECUTE gave %R%"
PRINTBEGIN
PRINTEND
FILECREATE W "notes.txt"
FILEWRITE W "kept in the page"
FILECLOSE W
FILEOPEN F "notes.txt"
FILEREAD LINE F
FILECLOSE F
DEBUGTEXT "Read back: %LINE%"
FILERENAME MOVED "notes.txt" "kept.txt"
FILEEXISTS OLD "notes.txt"
FILEOPEN F "kept.txt"
FILEREAD AGAIN F
FILECLOSE F
DEBUGTEXT "Renamed (%MOVED%, old name there: %OLD%): %AGAIN%"
END

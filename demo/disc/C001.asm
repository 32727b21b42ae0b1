; The crossroads: the menu's colours from the disc, a moment to look, then the way is asked. The target
; word FORI sends answer 0 to label FO and answer 1 to label RI.
Extended 0 MenuColours
Frame 60
Frame 1
Extended 0 Choice 0 0 12 19 15 4
End

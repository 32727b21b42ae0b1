; The door: flag 2 set to 0 gives the menu its second style; the target word EAEB jumps to an ending.
SetVariable 30 0
Extended 0 SetFlag 0 2 30
Extended 0 MenuColours
Frame 60
Frame 1
Extended 0 Choice 0 0 12 19 16 4
End

; The forest: a voice sings while the player picks what to do; the answer, kept in variable 15 (target
; word N0N1N2), picks the page of map 2 that plane A then shows.
Extended 0 MenuColours
PlayVoice 0
Frame 60
Frame 1
Extended 0 Choice 0 0 13 18 12 6
SetVariable 40 1
Extended 0 SelectMapPageVar 0 40 0 15
Frame 150
End

; The end: the sign is held on plane A, the voice sings while the stars pulse on a flag counter, and the
; variable forms of map and voice selection close the show.
SelectMapPage 0 0
Extended 0 MenuColours
Extended 0 Choice 0 0 0 0 0 0
Frame 10
; HoldMap 1 laid out for both editions: the earlier takes six bytes and passes over the zeros, the later
; takes all eighteen.
bytes 80 02 00 06 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00
; The later edition's HoldMap lays the hills over plane B as an extra layer and shows them on plane A;
; the sign goes back on plane A (the earlier edition holds it already), and plane B keeps the sky.
SelectMap 1
Extended 0 SelectBackMap 0 0
PlayVoice 0
LoopStart 0
  Frame 6
  SetColours 37 [0x0222 0x0777]
  Frame 6
  SetColours 37 [0x0777 0x0222]
LoopWhileVoice
SetVariable 30 3
Extended 0 SetFlag 0 5 30
LoopStart 0
  FadeColours 37 2 [0x0700 0x0070 0x0007]
  FadeColours 37 2 [0x0777 0x0577 0x0755]
Extended 0 FlagLoopEnd 0 0 0 5
PlaySecondVoice 0
SetVariable 31 0
Extended 0 PlayVoiceVar 0 31
SetVariable 32 1
SetVariable 33 3
Extended 0 SelectMapPageVar 0 32 0 33
Frame 30
SelectMapOrNone
Frame 30
FadeColours 0 4 [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0]
End

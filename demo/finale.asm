; The end: a last slow look across the hills, then the sign is held on plane A, the voice sings while
; the stars pulse on a flag counter and then until 50 seconds of the second track have passed, and the
; variable forms of map and voice selection close the show.
SelectMapPage 0 0
LoopStart 160
  MoveScrollB 1 0
  MoveScrollA 2 1
  Frame 3
LoopEnd
SetScrollA 0 0
SetScrollB 0 0 2 0 2 8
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
LoopStart 0
  Frame 8
  SetColours 37 [0x0222 0x0777 0x0577]
  Frame 8
  SetColours 37 [0x0777 0x0577 0x0755]
LoopUntilTime 0 50 0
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
; The forms that change nothing, each where a reader of the programs meets it: the stop forms of the
; voices, a doubled prefix, an opcode and a sub-kind without a directive, the bare map selections, and
; a trajectory read with a skip.
PlayVoice
PlaySecondVoice
bytes 80 80
bytes 80 17 05 06
Extended 0 3
SelectMapPage
SelectMap
DefineTrajectory (0,0) (1,1)
ReadTrajectory 40 0 1
Frame 10
End

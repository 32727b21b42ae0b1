; The walk: plane A's hills scroll through all four pages of their map while the sky of plane B
; follows at a quarter of the speed. The walker steps in place in front of the hills; a bird flies a
; trajectory behind them with the camera following plane A.
PlayTrack 3
SelectMap 0
SetScrollBoth 0 0
SetFollow 0
DefineTrajectory (24,110) (33,117) (42,124) (51,130) (60,137) (69,143) (78,149) (87,155) (96,160) (105,165) (114,169) (123,172) (132,175) (141,177) (150,179) (159,179) (168,179) (177,179) (186,177) (195,175) (204,172) (213,169) (222,165) (231,160) (240,155) (249,149) (258,143) (267,137) (276,130) (285,124) (294,117) (303,110)
; Page 0 to page 1: to the right, the walker in front of plane A.
LoopStart 20
  MoveScrollB 1 0
  MoveScrollA 4 0
  AnimateSprites 4 0 1 [0] (152,172)
  MoveScrollB 1 0
  MoveScrollA 4 0
  AnimateSprites 4 0 1 [1] (152,172)
  MoveScrollB 1 0
  MoveScrollA 4 0
  AnimateSprites 4 0 1 [2] (152,172)
  MoveScrollB 1 0
  MoveScrollA 4 0
  AnimateSprites 4 0 1 [3] (152,172)
LoopEnd
; Page 1 to page 3: downwards, the camera on plane A (so the bird's y adds the scroll, kept in v12), the bird
; behind the hills on its trajectory, every second frame a plain move.
SetFollow 1
SetVariable 12 0
LoopStart 32
  MoveScrollB 0 1
  MoveScrollA 0 4
  AddVariable 12 4
  ReadTrajectory 10 0
  AddVariable 11 v12
  PlaceSprite 4 0 v10 v11
  Frame 4
  MoveScrollB 0 1
  MoveScrollA 0 4
  AddVariable 12 4
  MoveSprites 4 4
  Frame 4
LoopEnd
; Page 3 to page 2: to the left in narrow mode, the walker now behind plane A.
bytes 80 02 00 05 00 01 ; SetNarrow 1 of the earlier edition; the later one passes over its operand
SetFollow 0
PlaceSprite 0 0 152 160
LoopStart 80
  MoveScrollB -1 0
  MoveScrollA -4 0
  Frame 4
LoopEnd
bytes 80 02 00 05 00 00 ; SetNarrow 0
; Page 2 to page 0: upwards, both planes in one move, the walker in front again at his home position,
; then he walks off to the right, and the bird settles at its home in the sky.
ShowFrontSprites [1]
MoveScrollBoth 0 -4 4 64
MoveSprites 2 0 4 16
SelectMapPage 0 0
Frame 20
ShowRearSprites [4]
Frame 30
End

; The river: two answers, each shown on its page of map 2 (target word N0N1).
Extended 0 MenuColours
Frame 60
Frame 1
Extended 0 Choice 0 0 13 19 12 4
SetVariable 40 1
Extended 0 SelectMapPageVar 0 40 0 15
Frame 150
End

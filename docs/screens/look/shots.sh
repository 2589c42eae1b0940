#!/bin/bash
# usage: shots.sh BINARY OUTDIR
BIN=$1; OUT=$2; mkdir -p $OUT
export SDL_VIDEODRIVER=offscreen
D=$(mktemp -d)
# placement with a few units placed
{
echo "load GamePlay"; echo "step 240"
echo "pick 0"; for x in 420 480 540 600; do echo "tap $x 330"; echo "step 3"; done
echo "step 30"; echo "screenshot $OUT/placement.png"; echo "step 2"; echo "key q 45"; echo "step 5"; echo "screenshot $OUT/placement_close.png"; echo "step 2"
echo "battle-start"; echo "step 420"; echo "screenshot $OUT/battle_level1.png"; echo "step 2"
} | $BIN --script - --window 1280x720 --data-dir $D --seed 7 > $OUT/log1.txt 2>&1
D=$(mktemp -d)
{
echo "step 30"; echo "battle-start"; echo "step 400"; echo "screenshot $OUT/battle_30.png"; echo "step 2"
echo "step 4180"; for i in 1 2 3 4 5 6 7 8; do echo "screenshot $OUT/finish_$i.png"; echo "step 40"; done
echo "battle-wait 300"; echo "screenshot $OUT/result_30.png"; echo "step 2"
} | $BIN --script - --scene BattleTest --units 30 --window 1280x720 --data-dir $D --seed 7 > $OUT/log2.txt 2>&1
D=$(mktemp -d)
{
echo "step 30"; echo "battle-start"; echo "step 300"; echo "screenshot $OUT/battle_200.png"; echo "step 2"
} | $BIN --script - --scene BattleTest --units 200 --window 1280x720 --data-dir $D --seed 7 > $OUT/log3.txt 2>&1

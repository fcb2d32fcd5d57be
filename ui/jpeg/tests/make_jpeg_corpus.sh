#!/bin/sh
# Makes the JPEG test corpus from public material only: ImageMagick's built-in
# pictures and generated ones, encoded by cjpeg (libjpeg-turbo-progs); the
# four-component files by ImageMagick. jpeginfo -c checks every file (jpeginfo
# only reads the four-component ones: it cannot convert them).
#   make_jpeg_corpus.sh OUTDIR          the test corpus
#   make_jpeg_corpus.sh OUTDIR bench    the benchmark files
set -eu
out=$1
mode=${2:-test}
mkdir -p "$out"
cd "$out"

pic() {  # pic NAME WxH > ppm
  case $1 in
    gradient) convert -size "$2" gradient:red-blue -type TrueColor ppm:- ;;
    plasma) convert -seed 7 -size 256x256 plasma:fractal -resize "$2!" -type TrueColor ppm:- ;;
    *) convert "$1:" -resize "$2!" -type TrueColor ppm:- ;;
  esac
}

enc() {  # enc NAME WxH FILE cjpeg-options...
  n=$1; s=$2; f=$3; shift 3
  pic "$n" "$s" > src.ppm
  cjpeg "$@" src.ppm > "$f"
}

if [ "$mode" = bench ]; then
  for s in 640x480 2400x1800 4000x3000; do
    pic plasma "$s" > src.ppm
    cjpeg -quality 90 -sample 1x1 src.ppm > "bench_${s}_444.jpg"
    cjpeg -quality 90 -sample 2x1 src.ppm > "bench_${s}_422.jpg"
    cjpeg -quality 90 -sample 2x2 src.ppm > "bench_${s}_420.jpg"
    cjpeg -quality 90 -grayscale src.ppm > "bench_${s}_grey.jpg"
    cjpeg -quality 90 -sample 2x2 -restart 1 src.ppm > "bench_${s}_420r1.jpg"
    cjpeg -quality 90 -sample 2x2 -progressive src.ppm > "bench_${s}_prog.jpg"
    cjpeg -quality 90 -sample 2x2 -arithmetic src.ppm > "bench_${s}_arith.jpg"
  done
  rm -f src.ppm
  exit 0
fi

i=0
for s in 1x1 5x3 17x17 227x149 640x480 4000x16 8200x16; do
  for smp in 1x1 2x1 1x2 2x2 grey; do
    i=$((i + 1))
    case $((i % 6)) in 0) n=rose ;; 1) n=logo ;; 2) n=wizard ;; 3) n=granite ;; 4) n=gradient ;; *) n=plasma ;; esac
    if [ $smp = grey ]; then opt=-grayscale; else opt="-sample $smp"; fi
    enc $n $s "${n}_${s}_${smp}_q90.jpg" -quality 90 $opt
  done
done
for s in 17x17 227x149; do
  enc rose $s "rose_${s}_2x2_q50.jpg" -quality 50 -sample 2x2
  enc wizard $s "wizard_${s}_2x1_q100.jpg" -quality 100 -sample 2x1
  enc granite $s "granite_${s}_2x2_r1.jpg" -quality 90 -sample 2x2 -restart 1
  enc plasma $s "plasma_${s}_1x1_r1B.jpg" -quality 75 -sample 1x1 -restart 1B
  enc gradient $s "gradient_${s}_grey_r1B.jpg" -quality 90 -grayscale -restart 1B
  enc logo $s "opt_logo_${s}_2x2.jpg" -quality 90 -sample 2x2 -optimize
  enc rose $s "opt_rose_${s}_2x2_q100.jpg" -quality 100 -sample 2x2 -optimize
  enc rose $s "refused_prog_rose_${s}.jpg" -quality 90 -progressive
  enc rose $s "refused_arith_rose_${s}.jpg" -quality 90 -arithmetic
  pic wizard $s > src.ppm
  convert src.ppm -colorspace CMYK -sampling-factor 1x1 -quality 90 "cmyk_wizard_${s}.jpg"
done
enc rose 227x149 rose420.jpg -quality 90 -sample 2x2
rm -f src.ppm
# Standard tables (cjpeg's default) and the same coefficients with optimised
# tables written by jpegtran -optimize: pairs "std_X.jpg" and "jtopt_X.jpg".
for s in 17x17 227x149 640x480; do
  enc granite $s "std_granite_${s}_2x2_q95.jpg" -quality 95 -sample 2x2
  enc plasma $s "std_plasma_${s}_1x1_q100.jpg" -quality 100 -sample 1x1
  enc wizard $s "std_wizard_${s}_grey_q98.jpg" -quality 98 -grayscale
  enc rose $s "std_rose_${s}_2x1_r1.jpg" -quality 90 -sample 2x1 -restart 1
done
for f in std_*.jpg; do
  jpegtran -optimize -copy none "$f" > "jtopt_${f#std_}"
done
# jpeginfo cannot convert four-component files: those are only read, not checked.
for f in *.jpg; do
  case $f in cmyk_*) c= ;; *) c=-c ;; esac
  jpeginfo $c "$f" > /dev/null || { echo "jpeginfo refuses $f" >&2; exit 1; }
done

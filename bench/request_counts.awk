# X requests per frame in an xtrace log of one sweep cell (bench/request_counts.sh).
# A frame begins where the renderer outlines its inner field (one PolyRectangle per
# frame, on the frame's bitmap); the window's connection is the one that draws most
# of them. Counted over the middle half of the frames, so that start-up and the sweep's
# driving of the window's lists stay out. Prints one line:
#   MODE FRAMES PAINTS REQUESTS_PER_FRAME ROUND_TRIPS REQUEST=PER_FRAME...
# where a paint is a copy out of the frame's bitmap and a round trip is a request the
# connection got a reply to.
BEGIN { FS = "\n" }
/^[0-9]+:<:/ && /Request\(/ {
  connection = substr($0, 1, 3)
  n[connection]++
  text[connection, n[connection]] = $0
  if ($0 ~ /Request\(67\): PolyRectangle /) {
    match($0, /drawable=0x[0-9a-f]+/)
    drawable = substr($0, RSTART + 9, RLENGTH - 9)
    outlines[connection, drawable]++
  }
}
/^[0-9]+:>:[0-9a-f]+:[0-9]+: Reply to / {
  match($0, /^[0-9]+:>:[0-9a-f]+/)
  replied[substr($0, 1, 3), substr($0, 7, RLENGTH - 6)] = 1
}
END {
  best = 0
  for (key in outlines)
    if (outlines[key] > best) {
      best = outlines[key]
      split(key, part, SUBSEP)
      window = part[1]
      bitmap = part[2]
    }
  if (best < 8) {
    printf "%s - - - - too few frames traced\n", mode
    exit 1
  }
  from = int(best / 4)
  to = int(3 * best / 4)
  seen = 0
  for (i = 1; i <= n[window]; i++)
    if (text[window, i] ~ ("PolyRectangle drawable=" bitmap " ")) {
      seen++
      if (seen == from) first = i
      if (seen == to) last = i
    }
  frames = to - from
  paints = 0
  trips = 0
  for (i = first; i < last; i++) {
    line = text[window, i]
    if (line ~ ("CopyArea src-drawable=" bitmap " ")) paints++
    match(line, /^[0-9]+:<:[0-9a-f]+/)
    if ((window, substr(line, 7, RLENGTH - 6)) in replied) trips++
    match(line, /Request\([0-9,]+\): [A-Za-z0-9]+/)
    name = substr(line, RSTART, RLENGTH)
    sub(/^[^:]*: /, "", name)
    kind[name]++
  }
  printf "%s\t%d\t%d\t%.1f\t%d\t", mode, frames, paints, (last - first) / frames, trips
  for (name in kind)
    if (kind[name] / frames >= 0.5) printf " %s=%.1f", name, kind[name] / frames
  printf "\n"
}

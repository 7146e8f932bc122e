# The median and spread of a shell benchmark's rounds, each round's time in microseconds.
# Sourced by the benchmark scripts.
#   median US...            the median round
#   summary_in ms|us US...  "MEDIAN UNIT (LOWEST-HIGHEST)", in milliseconds to a tenth or in
#                           whole microseconds
#   ratio_of_medians A B    the median of the rounds A over that of B, to two decimals;
#                           A and B name arrays of rounds
median() { printf '%s\n' "$@" | sort -n | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }
summary_in() {
  local unit=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v unit="$unit" '{t[NR]=$1} END {
    m = t[int((NR+1)/2)]
    if (unit == "ms") printf "%.1f ms (%.1f-%.1f)", m/1000, t[1]/1000, t[NR]/1000
    else printf "%d us (%d-%d)", m, t[1], t[NR]
  }'
}
ratio_of_medians() {
  local -n over=$1 under=$2
  echo "scale=2; $(median "${over[@]}") / $(median "${under[@]}")" | bc
}

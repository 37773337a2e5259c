# The one way the measuring scripts print a figure: "metric NAME VALUE UNIT". A figure that cannot be
# true (not a number, below zero, or over MOST, such as a delay longer than the run) is refused: it
# is not printed, stderr says why, and the script ends with a failure. A "-0" counts as below zero:
# it is a negative value rounded. Call it from the script's own shell, not from a subshell, so that
# the refusal ends the script.
# Usage: metric NAME VALUE UNIT [MOST]
metric() {
  local name=$1 value=$2 unit=$3 most=${4:-}
  local refusal
  refusal=$(awk -v v="$value" -v most="$most" 'BEGIN {
    if (v !~ /^-?[0-9]+(\.[0-9]+)?$/) print "is not a number"
    else if (v ~ /^-/) print "is below zero"
    else if (most != "" && v + 0 > most + 0) print "is over the most it can be, " most }')
  if [ -n "$refusal" ]; then
    echo "refused: $name '$value' $unit $refusal" >&2
    exit 1
  fi
  echo "metric $name $value $unit"
}

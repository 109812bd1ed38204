#!/usr/bin/env bash
# Makes tools/starter_dictionary.txt, the lines `talven-db dictionary DIR
# --install` adds to a database's TALVEN.DCT: names whose usual spelling
# TALVEN's capitalisation gets wrong when they were typed in capitals.
#
#   tools/make-starter-dictionary.sh [TALVEN_DB]
#
# TALVEN_DB is the talven-db whose `capitalise` command applies the rules
# (default build/release/tools/talven-db, which `make run` builds). The
# file is committed; run this again when the rules or the word list change,
# and look at the difference before committing it.
#
# How the lines are found:
#  1. The proper names of Debian's English word list (package wamerican,
#     /usr/share/dict/american-english): entries that begin with a capital
#     and have no capital after it. That leaves out abbreviations (ABC, TVs)
#     and trade marks (TeX, FedEx, MySQL): a line "TeX" would turn the
#     given name Tex into TeX. Possessives ('s) and entries longer than the
#     16 characters of a name field are left out too.
#  2. Each is typed in capitals as it would have been on code page 437:
#     a-z and the eight accented letters that have a capital there
#     (c-cedilla, u/e/a/o with their marks, a-ring, ae, n-tilde) become
#     capitals; other accented letters stay small, as they had to be typed.
#  3. `talven-db capitalise` gives each the program's capitalisation; the
#     names that do not come back as spelled are kept, in their usual
#     spelling (Mack comes back as MacK, Macias as MacIas, Al and Ed stay in
#     capitals, Dürer comes back as DÜrer).
#  4. Added by hand, and kept only if the rules get them wrong too: the
#     two-letter given names, Jr and Sr, and the Roman numerals I to XX.
#     Of the numerals, the rules put III and IV in capitals and leave those
#     of one or two letters as typed; VII, VIII, XII, XIII, XIV, XVI, XVII,
#     XVIII and XIX come back as Vii, Viii and so on.
#  5. The exclusions below are taken out, the rest sorted without regard
#     to letter case.
#
# Exclusions. A dictionary line overrules every spelling of its name in
# the database, so a name that families really write in two ways must not
# be decided here on a guess; the user adds the family's own spelling.
#  - Mac names spelled both ways (Mackenzie and MacKenzie, Maclean and
#    MacLean, Macleod and MacLeod, Mackay and MacKay, ...).
#  - Particles written in small letters by some families and with a
#    capital by others (van and Van, de and De, la and La, ...). Al is
#    kept: as a name of its own it is far more often the given name.
#  - Compounds with an inner capital that others write without it
#    (DeKalb, DiMaggio, DuPont): already left out by step 1.
#  - Two-letter abbreviations that also follow names in capitals as
#    degrees or callings (BA, MD, MS, RN): a line would turn them into
#    Ba, Md, Ms, Rn.
#  - The numerals VI and XI and the single letters I, V and X: Vi and Xi
#    are names, and single letters are initials as often as numerals.
#  - Words that are no names: the contractions I'll and I've.

set -euo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
talven_db=${1:-$root/build/release/tools/talven-db}
words=/usr/share/dict/american-english
out=$here/starter_dictionary.txt

if [[ ! -x $talven_db ]]; then
  echo "make-starter-dictionary: no talven-db at $talven_db" >&2
  echo "  build it first (make build-release) or give its path as the argument" >&2
  exit 1
fi
if [[ ! -r $words ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "make-starter-dictionary: installing the word list (Debian package wamerican)" >&2
    apt-get install -y wamerican >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 && apt-get install -y wamerican >/dev/null 2>&1; }
  fi
  if [[ ! -r $words ]]; then
    echo "make-starter-dictionary: $words is missing; install Debian's package wamerican" >&2
    echo "  (as root: apt-get install wamerican)" >&2
    exit 1
  fi
fi

two_spellings=(
  Macarthur Macaulay Macbeth Macdonald Macdougall Macgregor Macintosh Mackay Mackenzie
  Mackinnon Mackintosh Maclachlan Maclean Macleod Macmillan Macnab Macneil Macpherson Macrae
)
particles=(
  Af Ap Av Bat Ben Bin Da Das De Del Della Delle Den Der Des Di Die Do Dos Du El La Le Les Lo
  Los Te Ten Ter Van Vom Von Zu
)
degrees=(Ba Bs Dd Jp Ma Md Ms Rn)
numerals_in_doubt=(I V X Vi Xi)
not_names=("I'll" "I've")
by_hand=(
  Al Bo Cy Ed Jo Ty
  Jr Sr
  I II III IV V VI VII VIII IX X XI XII XIII XIV XV XVI XVII XVIII XIX XX
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names as spelled, and as typed in capitals on code page 437.
upper_cp437() {
  sed 'y/abcdefghijklmnopqrstuvwxyzçüéäåæöñ/ABCDEFGHIJKLMNOPQRSTUVWXYZÇÜÉÄÅÆÖÑ/'
}
# The lines of $1 whose capitalisation differs from their spelling.
wrong_when_typed_in_capitals() {
  upper_cp437 <"$1" >"$work/typed"
  # A line code page 437 cannot hold is printed unchanged (and said on
  # standard error): it then matches its spelling and drops out.
  "$talven_db" capitalise <"$work/typed" >"$work/capitalised" 2>"$work/capitalise.err" || true
  paste -d '\t' "$1" "$work/capitalised" | awk -F '\t' '$1 != $2 { print $1 }'
}

grep -E '^[[:upper:]][^[:upper:]]*$' "$words" | grep -v "'s\$" | grep -vE '^.{17,}$' \
  >"$work/proper" || true
wrong_when_typed_in_capitals "$work/proper" >"$work/derived"
printf '%s\n' "${by_hand[@]}" >"$work/hand"
wrong_when_typed_in_capitals "$work/hand" >"$work/hand_wrong"

printf '%s\n' "${two_spellings[@]}" "${particles[@]}" "${degrees[@]}" \
  "${numerals_in_doubt[@]}" "${not_names[@]}" >"$work/excluded"
cat "$work/derived" "$work/hand_wrong" | grep -vxF -f "$work/excluded" |
  sort -f -u >"$out"

{
  echo "word list entries:                $(wc -l <"$words")"
  echo "proper names considered:          $(wc -l <"$work/proper")"
  echo "  wrong when typed in capitals:   $(wc -l <"$work/derived")"
  echo "  of them excluded:               $(grep -cxF -f "$work/excluded" "$work/derived" || true)"
  echo "added by hand and wrong too:      $(wc -l <"$work/hand_wrong")"
  echo "lines in $(basename "$out"): $(wc -l <"$out")"
} >&2

# bash completion for vellum: commands, options, keys of set (names and frame IDs), files.
# Installed by cmake --install into bash-completion's folder
# (share/bash-completion/completions/vellum), where bash-completion loads it on first use.

_vellum_commands="show set save-v1 strip export-data import-data check convert copy covers rename from-name frames
  register unregister reg call"
_vellum_file_options="-r --recursive -q --quiet --files-from= --null -h --help --"
# The keys of set (vellum frames lists them with their frame IDs).
_vellum_keys="Title= Artist= Album= Year= Comment= Track= Genre= PlayCount: Popularity: LastPlayed= TagCreated=
  PercentVolumeAdjust= AlbumArtist= Disc= Composer= BPM= Lyrics= Lyrics: Grouping= Lyricist= Conductor= Publisher=
  Copyright= ISRC= Compilation= Subtitle= Remixer= EncodedBy= EncoderSettings= Language= Mood= InitialKey= Media=
  OriginalYear= OriginalArtist= OriginalAlbum= RecordingTime= ReleaseTime= TitleSort= ArtistSort= AlbumSort=
  AlbumArtistSort= ComposerSort= Cover= Cover: TXXX: COMM: WXXX:"
# The frame IDs set takes as keys and --delete removes.
_vellum_frame_ids="AENC APIC ASPI COMM COMR ENCR EQU2 EQUA ETCO GEOB GRID IPLS LINK MCDI MLLT OWNE PRIV PCNT POPM
  POSS RBUF RVA2 RVAD RVRB SEEK SIGN SYLT SYTC TALB TBPM TCOM TCON TCOP TDAT TDEN TDLY TDOR TDRC TDRL TDTG TIPL TENC
  TEXT TFLT TIME TIT1 TIT2 TIT3 TKEY TLAN TLEN TMCL TMED TMOO TOAL TOFN TOLY TOPE TORY TOWN TPE1 TPE2 TPE3 TPE4 TPOS
  TPRO TPUB TRCK TRDA TRSN TRSO TSIZ TSOA TSOP TSOT TSRC TSSE TSST TXXX TYER UFID USER USLT WCOM WCOP WOAF WOAR WOAS
  WORS WPAY WPUB WXXX"

_vellum_options_of() {
  case "$1" in
    show) echo "$_vellum_file_options --json --data" ;;
    set) echo "$_vellum_file_options -n --dry-run --no-v1 --delete=" ;;
    save-v1) echo "$_vellum_file_options -n --dry-run" ;;
    strip) echo "$_vellum_file_options -n --dry-run --v1 --v2 --all" ;;
    check) echo "$_vellum_file_options" ;;
    import-data) echo "-n --dry-run -h --help" ;;
    copy | from-name) echo "$_vellum_file_options -n --dry-run --no-v1 --format=" ;;
    covers) echo "$_vellum_file_options -n --dry-run --to=" ;;
    convert) echo "$_vellum_file_options -n --dry-run --to=" ;;
    rename) echo "$_vellum_file_options -n --dry-run --format=" ;;
    call) echo "$_vellum_file_options --json --data" ;;
    register | unregister) echo "--user -h --help" ;;
    *) echo "-h --help" ;;
  esac
}

_vellum() {
  local current="${COMP_WORDS[COMP_CWORD]}" command="${COMP_WORDS[1]}"
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_vellum_commands --help --version" -- "$current")
    return
  fi
  case "$current" in
    --files-from=*) mapfile -t COMPREPLY < <(compgen -f -- "${current#--files-from=}") ;;
    --to=*) mapfile -t COMPREPLY < <(compgen -d -- "${current#--to=}") ;;
    --delete=*)
      local listed="${current#--delete=}" done="" word
      [[ $listed == *,* ]] && done="${listed%,*},"
      for word in $_vellum_frame_ids Cover Lyrics Comment; do
        [[ $word == "${listed##*,}"* ]] && COMPREPLY+=("--delete=$done$word")
      done
      ;;
    -*) mapfile -t COMPREPLY < <(compgen -W "$(_vellum_options_of "$command")" -- "$current") ;;
    *)
      if [[ $command == set ]]; then
        local ids="" id
        for id in $_vellum_frame_ids; do ids+=" $id="; done
        mapfile -t COMPREPLY < <(compgen -W "$_vellum_keys$ids" -- "$current")
      fi
      local file
      while IFS= read -r file; do COMPREPLY+=("$file"); done < <(compgen -f -- "$current")
      ;;
  esac
  # A key or option that ends in '=' or ':' goes on without a space.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:] ]]; then
    compopt -o nospace 2>/dev/null
  fi
}
complete -o filenames -F _vellum vellum

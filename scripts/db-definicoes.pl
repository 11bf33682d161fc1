# Used by scripts/db: one definition per table, column and routine across the SQL files
# named on the command line (paths under db/). A file under db/<folder>/<Schema>/ works
# in that schema, a flat file in VRK until it says USE. Prints each name defined twice
# with both files and exits 1 when there is one.
use strict;
use warnings;

my (%seen, @errors);
my %label = (table => 'tabela', column => 'coluna', routine => 'rotina');

sub define {
  my ($kind, $key, $shown, $file) = @_;
  my $k = lc "$kind $key";
  if (exists $seen{$k}) {
    push @errors, "$label{$kind} $shown definida em $seen{$k} e em $file";
  } else {
    $seen{$k} = $file;
  }
}

# The text inside the parentheses that open at $pos (just after the '(').
sub paren_body {
  my ($text, $pos) = @_;
  my $depth = 1;
  my $i = $pos;
  while ($i < length $text && $depth > 0) {
    my $c = substr $text, $i, 1;
    $depth++ if $c eq '(';
    $depth-- if $c eq ')';
    $i++;
  }
  return substr $text, $pos, $i - $pos - 1;
}

sub top_level_items {
  my ($body) = @_;
  my (@items, $cur, $depth);
  $cur = ''; $depth = 0;
  for my $c (split //, $body) {
    if ($c eq '(') { $depth++ } elsif ($c eq ')') { $depth-- }
    if ($c eq ',' && $depth == 0) { push @items, $cur; $cur = ''; next }
    $cur .= $c;
  }
  push @items, $cur if $cur =~ /\S/;
  s/^\s+|\s+$//g for @items;
  return @items;
}

sub qualify {
  my ($name, $schema) = @_;
  return $name =~ /\./ ? $name : "$schema.$name";
}

for my $file (@ARGV) {
  open my $fh, '<', $file or die "scripts/db: $file: $!\n";
  my $text = do { local $/; <$fh> };
  close $fh;
  # Comments and literals go first (leftmost first, so an apostrophe in a comment or a
  # '--' in a literal is read as what it is); quoted identifiers lose their quotes.
  $text =~ s/(--[^\n]*|#[^\n]*|\/\*.*?\*\/|'(?:[^'\\]|''|\\.)*'|"(?:[^"]|"")*"|`([^`]*)`)/
    defined $2 ? $2 : (substr($1, 0, 1) eq "'" || substr($1, 0, 1) eq '"' ? "''" : ' ')/gse;
  my $schema = 'VRK';
  $schema = $1 if $file =~ m{^db/[^/]+/([^/]+)/[^/]+\.sql$};
  my @stmts = split /;|\/\//, $text;
  for my $st (@stmts) {
    if ($st =~ /^\s*USE\s+(\w+)\s*$/i) { $schema = $1; next }
    if ($st =~ /\bCREATE\s+(?:OR\s+REPLACE\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?([\w.]+)\s*\(/gi) {
      my $table = qualify($1, $schema);
      define('table', $table, $table, $file);
      for my $item (top_level_items(paren_body($st, pos $st))) {
        next if $item =~ /^(PRIMARY|UNIQUE|KEY|INDEX|CONSTRAINT|FULLTEXT|SPATIAL|FOREIGN|CHECK|PERIOD)\b/i;
        my ($col) = $item =~ /^(\w+)/ or next;
        define('column', "$table.$col", "$table.$col", $file);
      }
      next;
    }
    if ($st =~ /^\s*CREATE\s+(?:OR\s+REPLACE\s+)?SEQUENCE\s+(?:IF\s+NOT\s+EXISTS\s+)?([\w.]+)/i) {
      my $seq = qualify($1, $schema);
      define('table', $seq, $seq, $file);
      next;
    }
    if ($st =~ /^\s*ALTER\s+(?:ONLINE\s+|IGNORE\s+)*TABLE\s+([\w.]+)\s+(.*)$/is) {
      my $table = qualify($1, $schema);
      for my $clause (top_level_items($2)) {
        if ($clause =~ /^ADD\s+(?:COLUMN\s+)?(?:IF\s+NOT\s+EXISTS\s+)?(\w+)/i) {
          my $col = $1;
          next if $col =~ /^(PRIMARY|UNIQUE|KEY|INDEX|CONSTRAINT|FULLTEXT|SPATIAL|FOREIGN|CHECK|PERIOD)$/i;
          define('column', "$table.$col", "$table.$col", $file);
        } elsif ($clause =~ /^(?:MODIFY|CHANGE)\s+(?:COLUMN\s+)?(?:IF\s+EXISTS\s+)?(\w+)/i) {
          define('column', "$table.$1", "$table.$1", $file);
        }
      }
      next;
    }
    if ($st =~ /^\s*CREATE\s+(?:OR\s+REPLACE\s+)?(?:DEFINER\s*=\s*\S+\s+)?(?:SQL\s+SECURITY\s+\w+\s+)?(?:AGGREGATE\s+)?(FUNCTION|PROCEDURE|VIEW|TRIGGER|EVENT)\s+(?:IF\s+NOT\s+EXISTS\s+)?([\w.]+)/i) {
      my $name = qualify($2, $schema);
      define('routine', lc($1) . " $name", $name, $file);
      # A view is a table name too: a table and a view of one name cannot both exist.
      define('table', $name, $name, $file) if lc $1 eq 'view';
    }
  }
}
print STDERR "scripts/db: $_\n" for @errors;
exit(@errors ? 1 : 0);

{ PacoteDataset: a client of our data packets written with another client-dataset
  implementation, Free Pascal's TBufDataset and its XML packet reader. It loads a packet
  the server wrote, lists its fields and rows in a plain text the test compares, and can
  change the rows (edit, append, delete) and save the dataset with its change log as a
  delta packet, which the test then applies on the server.

  The library reads and writes the packet's structure itself: FIELDS, WIDTH, ROWDATA,
  RowState, CHANGE_LOG, base64 blobs and the text of numbers, flags and strings. Four
  things it does its own way, and the adapter below bridges only those:
  - it looks for the field subtype under the name "subtype" while the packet writes
    "SUBTYPE" (so Money, Autoinc, Text and Binary would be lost);
  - it ignores DECIMALS and takes WIDTH for the decimals of a BCD field;
  - it reads and writes dates and times as locale text instead of the packet's
    yyyymmdd / hh:mm:ssfff forms;
  - its string fields count their size in bytes unless declared UTF-8, while WIDTH counts
    characters (undeclared, it cuts "Ação Ótima" of a WIDTH="10" field at ten bytes).

  Usage:
    PacoteDataset listar <packet>
    PacoteDataset alterar <packet> <delta> <operations...>
  Operations, applied in order:
    editar <key field> <key value> <field> <value>
    incluir <n> <field> <value> ... (n pairs)
    excluir <key field> <key value>
  A value "<nulo>" clears the field. }
program PacoteDataset;

{$mode objfpc}{$H+}

uses
  {$ifdef unix}cwstring,{$endif}
  Classes, SysUtils, DB, BufDataset, XMLDatapacketReader, DOM, FmtBCD;

type
  TLeitorPacote = class(TXMLDatapacketReader)
  public
    procedure LoadFieldDefs(var AnAutoIncValue: integer); override;
    procedure RestoreRecord; override;
    procedure StoreRecord(ARowState: TRowState; AUpdOrder: integer = 0); override;
  end;

function EhData(t: TFieldType): boolean;
begin
  Result := t in [ftDate, ftTime, ftDateTime, ftTimeStamp];
end;

function Atributo(n: TDOMNode; const nome: string): string;
var a: TDOMNode;
begin
  a := n.Attributes.GetNamedItem(nome);
  if Assigned(a) then Result := a.NodeValue else Result := '';
end;

{ yyyymmdd, hh:mm:ssfff, yyyymmddThh:mm:ssfff }
function LerData(const s: string; t: TFieldType): TDateTime;
var d: string; h: string;
begin
  d := ''; h := '';
  if t = ftTime then h := s
  else begin
    d := Copy(s, 1, 8);
    if Length(s) > 9 then h := Copy(s, 10, MaxInt);
  end;
  Result := 0;
  if d <> '' then
    Result := EncodeDate(StrToInt(Copy(d, 1, 4)), StrToInt(Copy(d, 5, 2)), StrToInt(Copy(d, 7, 2)));
  if h <> '' then
    Result := Result + EncodeTime(StrToInt(Copy(h, 1, 2)), StrToInt(Copy(h, 4, 2)), StrToInt(Copy(h, 7, 2)),
                                  StrToIntDef(Copy(h, 9, 3), 0));
end;

function EscreverData(v: TDateTime; t: TFieldType): string;
begin
  case t of
    ftDate: Result := FormatDateTime('yyyymmdd', v);
    ftTime: Result := FormatDateTime('hh:nn:sszzz', v);
  else
    Result := FormatDateTime('yyyymmdd"T"hh:nn:sszzz', v);
  end;
end;

procedure TLeitorPacote.LoadFieldDefs(var AnAutoIncValue: integer);
type
  TDefinicao = record
    Nome: string;
    Tipo: TFieldType;
    Tamanho, Precisao: integer;
  end;
var i, k: integer; n: TDOMNode; tipo, sub: string; fd: TFieldDef; defs: array of TDefinicao;
begin
  inherited LoadFieldDefs(AnAutoIncValue);
  k := 0;
  for i := 0 to FieldsNode.ChildNodes.Count - 1 do
  begin
    n := FieldsNode.ChildNodes[i];
    if n.CompareName('FIELD') <> 0 then Continue;
    fd := DataSet.FieldDefs[k];
    Inc(k);
    tipo := LowerCase(Atributo(n, 'fieldtype'));
    sub := LowerCase(Atributo(n, 'SUBTYPE'));
    if (tipo = 'r8') and (sub = 'money') then fd.DataType := ftCurrency
    else if (tipo = 'i4') and (sub = 'autoinc') then fd.DataType := ftAutoInc
    else if (tipo = 'bin.hex') and (sub = 'text') then fd.DataType := ftMemo
    else if (tipo = 'bin.hex') and (sub = 'widetext') then fd.DataType := ftWideMemo
    else if (tipo = 'bin.hex') and (sub <> '') then fd.DataType := ftBlob;
    if (tipo = 'fixed') or (tipo = 'fixedfmt') then
    begin
      fd.Precision := StrToIntDef(Atributo(n, 'WIDTH'), 0);
      fd.Size := StrToIntDef(Atributo(n, 'DECIMALS'), 0);
    end;
  end;
  { A string field of the library counts its size in bytes unless it is declared UTF-8,
    and the code page can only be given when a definition is made: they are made again. }
  SetLength(defs, DataSet.FieldDefs.Count);
  for i := 0 to High(defs) do
  begin
    defs[i].Nome := DataSet.FieldDefs[i].Name;
    defs[i].Tipo := DataSet.FieldDefs[i].DataType;
    defs[i].Tamanho := DataSet.FieldDefs[i].Size;
    defs[i].Precisao := DataSet.FieldDefs[i].Precision;
  end;
  DataSet.FieldDefs.Clear;
  for i := 0 to High(defs) do
    DataSet.FieldDefs.Add(defs[i].Nome, defs[i].Tipo, defs[i].Tamanho, defs[i].Precisao, False, False, i + 1,
                          CP_UTF8);
end;

procedure TLeitorPacote.RestoreRecord;
var i: integer; guardados: array of string; fd: TFieldDef; el: TDOMElement;
begin
  { The library would hand the date text to the locale's parser: it restores the row
    without them and the dates are set here. }
  el := FRecordNode as TDOMElement;
  SetLength(guardados, DataSet.FieldDefs.Count);
  for i := 0 to DataSet.FieldDefs.Count - 1 do
  begin
    fd := DataSet.FieldDefs[i];
    guardados[i] := '';
    if EhData(fd.DataType) and el.hasAttribute(fd.Name) then
    begin
      guardados[i] := el.GetAttribute(fd.Name);
      el.RemoveAttribute(fd.Name);
    end;
  end;
  inherited RestoreRecord;
  for i := 0 to DataSet.FieldDefs.Count - 1 do
  begin
    fd := DataSet.FieldDefs[i];
    if guardados[i] = '' then Continue;
    DataSet.Fields.FieldByNumber(fd.FieldNo).AsDateTime := LerData(guardados[i], fd.DataType);
    el.SetAttribute(fd.Name, guardados[i]);
  end;
end;

procedure TLeitorPacote.StoreRecord(ARowState: TRowState; AUpdOrder: integer);
var i: integer; fd: TFieldDef; f: TField; el: TDOMElement;
begin
  inherited StoreRecord(ARowState, AUpdOrder);
  el := FRowDataNode.LastChild as TDOMElement;
  for i := 0 to DataSet.FieldDefs.Count - 1 do
  begin
    fd := DataSet.FieldDefs[i];
    f := DataSet.Fields.FieldByNumber(fd.FieldNo);
    if EhData(fd.DataType) and not f.IsNull then
      el.SetAttribute(fd.Name, EscreverData(f.AsDateTime, fd.DataType));
  end;
end;

function NomeTipo(t: TFieldType): string;
begin
  Result := FieldTypeNames[t];
end;

function Hex(const s: string): string;
var i: integer;
begin
  Result := '';
  for i := 1 to Length(s) do Result := Result + IntToHex(Ord(s[i]), 2);
end;

function Texto(f: TField): string;
begin
  if f.IsNull then Exit('<nulo>');
  case f.DataType of
    ftDate: Result := FormatDateTime('yyyy-mm-dd', f.AsDateTime);
    ftTime: Result := FormatDateTime('hh:nn:ss.zzz', f.AsDateTime);
    ftDateTime, ftTimeStamp: Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', f.AsDateTime);
    ftBlob, ftBytes, ftVarBytes: Result := Hex(f.AsString);
    ftBoolean: if f.AsBoolean then Result := 'TRUE' else Result := 'FALSE';
    ftFloat, ftCurrency: Result := FloatToStr(f.AsFloat);
    ftBCD, ftFMTBcd: Result := BCDToStr(f.AsBCD);
  else
    Result := f.AsString;
  end;
end;

procedure Listar(ds: TBufDataset);
var i: integer;
begin
  for i := 0 to ds.FieldDefs.Count - 1 do
    with ds.FieldDefs[i] do
      WriteLn('campo ', Name, ' ', NomeTipo(DataType), ' ', Size);
  ds.First;
  while not ds.EOF do
  begin
    WriteLn('linha');
    for i := 0 to ds.Fields.Count - 1 do
      WriteLn(ds.Fields[i].FieldName, '=', Texto(ds.Fields[i]));
    ds.Next;
  end;
end;

procedure Atribuir(f: TField; const v: string);
begin
  if v = '<nulo>' then f.Clear
  else if EhData(f.DataType) then f.AsDateTime := LerData(v, f.DataType)
  else f.AsString := v;
end;

procedure Localizar(ds: TBufDataset; const campo, valor: string);
begin
  if not ds.Locate(campo, valor, []) then
  begin
    WriteLn(StdErr, 'registro não encontrado: ', campo, '=', valor);
    Halt(3);
  end;
end;

procedure Alterar(ds: TBufDataset; primeiro: integer);
var i, n, k: integer;
begin
  i := primeiro;
  while i <= ParamCount do
  begin
    if ParamStr(i) = 'editar' then
    begin
      Localizar(ds, ParamStr(i + 1), ParamStr(i + 2));
      ds.Edit;
      Atribuir(ds.FieldByName(ParamStr(i + 3)), ParamStr(i + 4));
      ds.Post;
      Inc(i, 5);
    end
    else if ParamStr(i) = 'incluir' then
    begin
      n := StrToInt(ParamStr(i + 1));
      ds.Append;
      for k := 0 to n - 1 do
        Atribuir(ds.FieldByName(ParamStr(i + 2 + 2 * k)), ParamStr(i + 3 + 2 * k));
      ds.Post;
      Inc(i, 2 + 2 * n);
    end
    else if ParamStr(i) = 'excluir' then
    begin
      Localizar(ds, ParamStr(i + 1), ParamStr(i + 2));
      ds.Delete;
      Inc(i, 3);
    end
    else
    begin
      WriteLn(StdErr, 'operação desconhecida: ', ParamStr(i));
      Halt(2);
    end;
  end;
end;

var
  ds: TBufDataset;
begin
  DefaultSystemCodePage := CP_UTF8;
  DefaultFormatSettings.DecimalSeparator := '.';
  DefaultFormatSettings.ThousandSeparator := #0;
  RegisterDatapacketReader(TLeitorPacote, dfXMLUTF8);
  if ParamCount < 2 then
  begin
    WriteLn(StdErr, 'uso: PacoteDataset listar <pacote> | alterar <pacote> <delta> <operações...>');
    Halt(2);
  end;
  ds := TBufDataset.Create(nil);
  try
    try
      ds.LoadFromFile(ParamStr(2), dfXMLUTF8);
      if ParamStr(1) = 'listar' then
        Listar(ds)
      else if ParamStr(1) = 'alterar' then
      begin
        Alterar(ds, 4);
        ds.SaveToFile(ParamStr(3), dfXMLUTF8);
      end;
    except
      on e: Exception do
      begin
        WriteLn(StdErr, e.ClassName, ': ', e.Message);
        Halt(1);
      end;
    end;
  finally
    ds.Free;
  end;
end.

// KaBPe.Gerador: TKaBPeGerador, the small XML field writer the BP-e mirror is built with,
// and the text helpers that go with it. Each wCampo formats one value by its field type,
// cleans the content for XML and appends the element to ArquivoFormatoXML, which holds
// single-byte (CP1252) text as the mirror file stores it. DecimalParaTexto is the one
// number formatter of the BP-e documents: it writes the decimal character it is given and
// never reads or changes the process-wide formats, so any thread may call it.
// A writer belongs to one component and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"

enum TBPeTipoCampo {
    tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe10, tcHor, tcDe6, tcDatCFe,
    tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig
};

enum TBPeFormatoGravacao { fgXML, fgTXT };

struct TKaBPeGeradorOpcoes {
    bool SomenteValidar = false;             // format, write nothing
    bool RetirarEspacos = true;              // collapse repeated blanks
    bool RetirarAcentos = true;              // reduce content to plain ASCII
    bool IdentarXML = false;                 // one element per line, indented
    int TamanhoIdentacao = 3;
    bool SuprimirDecimais = false;           // whole decimals written as integers
    bool TagVaziaNoFormatoResumido = true;   // <tag/> for a mandatory empty element
    std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    char DecimalChar = '.';
    std::string QuebraLinha;                 // not used: line breaks always become ";"
    int NivelIdentacao = 0;                  // moved by wGrupo
};

class TKaBPeGerador {
public:
    std::string ArquivoFormatoXML;           // CP1252 bytes
    std::string ArquivoFormatoTXT;
    std::vector<std::string> LayoutArquivoTXT;
    std::vector<std::string> ListaDeAlertas;  // no check records an alert
    std::string IDNivel;
    TKaBPeGeradorOpcoes Opcoes;
    std::string Prefixo;

    // ocorrencias 0: optional, left out when empty; 1: mandatory, written even when empty.
    void wCampo(TBPeTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max,
                int ocorrencias, const platform::Variant& valor, std::string_view Descricao = {},
                bool ParseTextoXML = true, std::string_view Atributo = {});
    void wCampoN(TBPeTipoCampo Tipo, std::string_view TAG, const platform::Variant& Valor) {
        wCampo(Tipo, "", TAG, 0, 0, 0, Valor);
    }
    void wCampoO(TBPeTipoCampo Tipo, std::string_view TAG, const platform::Variant& Valor) {
        wCampo(Tipo, "", TAG, 0, 0, 1, Valor);
    }
    // TAG may carry attributes, or start with "/" to close a group.
    void wGrupo(std::string_view TAG, std::string_view ID = {}, bool Identar = true);
    void wTexto(std::string_view Texto);
    bool SalvarArquivo(const std::string& CaminhoArquivo, TBPeFormatoGravacao FormatoGravacao = fgXML);
    void gtNivel(std::string_view ID);

private:
    void Identacao();
};

// The general form (empty mask: up to 15 significant digits, no trailing zeros) or the
// mask "0.00"-style form of the value, with decimalChar as decimal separator and no
// thousands separator. 1234.5 with "0.00" gives "1234.50"; 98.8 with "" gives "98.8".
std::string DecimalParaTexto(char decimalChar, std::string_view mask, double value);
// The same, appended to out without a temporary (decimals -1 is the general form).
void AcrescentarDecimal(std::string& out, double value, char decimalChar, int decimals);

// Content cleaning of a text element (UTF-8 in, CP1252 out): accents folded and other
// characters outside printable ASCII blanked (retirarAcentos), entities encoded, repeated
// blanks collapsed (retirarEspacos), line breaks turned into ";", trimmed.
std::string LimparTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos);
// encode: & < > " ' into entities; decode: those and the named accented entities back.
std::string TrocarEntidadesXML(std::string_view texto, bool decodificar);
// The text unchanged when it already declares encoding="utf-8" in its first 50
// characters; else the UTF-8 declaration in front of it.
std::string GarantirXMLUTF8(std::string_view xml);
// Writes single-byte text to a file (appending when asked and the file exists), with a
// final CR LF when asked.
void GravarTextoEmArquivo(const std::string& arquivo, std::string_view texto, bool acrescentar,
                          bool quebraFinal);

// The value in four-decimal fixed point, to the nearest, halves to the even neighbour (as
// the platform assigns a float to a currency), read from its first 15 significant digits.
platform::Currency DoubleParaCurrency(double value);

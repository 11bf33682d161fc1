/*
 * Turns the data of one passenger ticket into three outputs: the JSON body that asks for its
 * issue, the small JSON bodies of later events, and a mirror XML that can be saved and read back.
 * The fields of TKaBPE are the shared state: callers, the demo filler or the mirror reader fill
 * them, and the JSON and XML builders read them. Reading a mirror empties most of those fields
 * first, so data the mirror lacks has to be set afterwards. The fee handling depends on a flag
 * that is raised only while the issue body is being built.
 */
#include "bpe/KaBPe.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::Currency;
using platform::TDateTime;
using platform::Variant;

// A code outside the list gives an empty string and raises nothing, so type 11 would go into the
// issue body with an empty description. GerarJSONEmissao skips the call for code 0, which stands
// there for no discount.
std::string DescricaoTipoDesconto(int codigo) {
    switch (codigo) {
        case 1: return "Tarifa promocional";
        case 2: return "Idoso";
        case 3: return "Criança";
        case 4: return "Deficiente";
        case 5: return "Estudante";
        case 6: return "Animal Doméstico";
        case 7: return "Acordo Coletivo";
        case 8: return "Profissional em Deslocamento";
        case 9: return "Profissional da Empresa";
        case 10: return "Jovem";
        case 99: return "Outros";
    }
    return {};
}

// As with the discounts, an unlisted code gives an empty string. The codes here are integers,
// while a payment keeps its form as two-character text: 3 and 4 correspond to the "03" and "04"
// that Cartao tests.
std::string DescricaoFormaPagamento(int codigo) {
    switch (codigo) {
        case 1: return "Dinheiro";
        case 2: return "Cheque";
        case 3: return "Cartão de Crédito";
        case 4: return "Cartão de Débito";
        case 5: return "Vale Transporte";
        case 99: return "Outros";
    }
    return {};
}

namespace {

// ---- The issue body's JSON writer ----------------------------------------------------

// Appends one JSON object or array key by key; commas come from the writer, so the
// builder below reads as the document's key order.
class EscritorJSON {
public:
    // The writer keeps a reference and appends to whatever the string already holds, so the string
    // must outlive the writer and should start out empty.
    explicit EscritorJSON(std::string& s) : s_(s) {}

    // With a key, the comma comes from Chave; without one, as for the root and the elements of a
    // list, Separador is called directly. Each opening needs its own closing call, since nesting
    // is not tracked.
    void AbreObjeto(std::string_view chave) { Chave(chave); Abre('{'); }
    void AbreObjeto() { Separador(); Abre('{'); }
    void FechaObjeto() { Fecha('}'); }
    void AbreLista(std::string_view chave) { Chave(chave); Abre('['); }
    void FechaLista() { Fecha(']'); }

    // The value is escaped but the key is written as it stands, so keys must be plain literals
    // without quotes or backslashes.
    void Texto(std::string_view chave, std::string_view valor) {
        Chave(chave);
        s_ += '"';
        Escapar(valor);
        s_ += '"';
    }
    // The longest int64_t, -9223372036854775808, takes 20 characters, so the 24-byte buffer cannot
    // overflow and the error code of to_chars need not be tested.
    void Inteiro(std::string_view chave, int64_t valor) {
        Chave(chave);
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, valor);
        s_.append(buf, r.ptr);
    }
    // The point is passed explicitly because JSON accepts no other decimal mark.
    void Decimal(std::string_view chave, double valor) {
        Chave(chave);
        AcrescentarDecimal(s_, valor, '.', -1);
    }
    // Written without quotes, as a JSON number. Amounts that had the fee taken off come through
    // here, so they do not pass through a double again.
    void Moeda(std::string_view chave, Currency valor) {
        Chave(chave);
        s_ += valor.ToPlainString();
    }
    // A number given as its digits (checked by the caller). JSON allows no leading zero:
    // "001" goes as 1, "000" as 0.
    void NumeroDeDigitos(std::string_view chave, std::string_view digitos) {
        Chave(chave);
        // For "0050" the first other digit is at index 2 and "50" is written. An empty text also
        // finds none and goes as 0, so a caller that must refuse empty input has to do so
        // beforehand.
        const size_t inicio = digitos.find_first_not_of('0');
        s_ += inicio == std::string_view::npos ? std::string_view("0") : digitos.substr(inicio);
    }

private:
    // One flag serves every nesting level. Opening a container sets it, so the first member gets
    // no comma; closing one clears it, because the closed container is itself a member of its
    // parent. In {"a":{"b":1},"c":2} the comma before "c" comes from the closing of the inner
    // object.
    void Separador() {
        if (!primeiro_) s_ += ',';
        primeiro_ = false;
    }
    void Chave(std::string_view chave) {
        Separador();
        s_ += '"';
        s_ += chave;
        s_ += "\":";
    }
    void Abre(char c) {
        s_ += c;
        primeiro_ = true;
    }
    void Fecha(char c) {
        s_ += c;
        primeiro_ = false;
    }
    // Quotes, backslashes and control characters are escaped; other bytes pass unchanged, so the
    // output is valid UTF-8 only if the input was. The cast to unsigned matters: with a signed
    // char, the bytes of an accented letter would be negative and fall under the 0x20 test.
    void Escapar(std::string_view v) {
        static const char hex[] = "0123456789abcdef";
        for (char ch : v) {
            const unsigned char c = (unsigned char)ch;
            switch (c) {
                case '"': s_ += "\\\""; break;
                case '\\': s_ += "\\\\"; break;
                case '\b': s_ += "\\b"; break;
                case '\f': s_ += "\\f"; break;
                case '\n': s_ += "\\n"; break;
                case '\r': s_ += "\\r"; break;
                case '\t': s_ += "\\t"; break;
                default:
                    if (c < 0x20) {
                        s_ += "\\u00";
                        s_ += hex[c >> 4];
                        s_ += hex[c & 15];
                    } else {
                        s_ += ch;
                    }
            }
        }
    }

    std::string& s_;
    bool primeiro_ = true;
};

// Accents and the characters / ? \ | ª ° º ƒ out of a text the service keeps plain.
std::string Limpo(std::string_view texto) { return RemoveSpecialChars(RemoveAccents(texto)); }

// Guards values that NumeroDeDigitos will write without quotes, where a stray character would
// break the JSON. The message names the key but not the value.
void ExigirDigitos(std::string_view chave, std::string_view valor) {
    if (!IsDigits(valor))
        throw platform::Exception("Valor inválido no documento BP-e: " + std::string(chave));
}

// Local time minus UTC at the given local instant, in whole minutes.
int DeslocamentoLocal(TDateTime dt) {
    // The instant is taken apart, turned into a time_t by mktime and converted back with
    // localtime_r, whose result carries the offset in force on that date. The answer therefore
    // follows the time zone set on the machine.
    const platform::DateParts p = platform::DecodeDateTime(dt);
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = p.Year - 1900;
    tm.tm_mon = p.Month - 1;
    tm.tm_mday = p.Day;
    tm.tm_hour = p.Hour;
    tm.tm_min = p.Minute;
    tm.tm_sec = p.Second;
    // A negative value makes mktime work out whether daylight saving applies on that date; 0 or 1
    // would impose an answer.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    std::tm local{};
    // A failed conversion gives 0, which DataHoraJSON turns into a time with no offset.
    if (!localtime_r(&t, &local)) return 0;
    // tm_gmtoff is in seconds east of UTC: -10800 gives -180 minutes.
    return int(local.tm_gmtoff / 60);
}

// Writes the last two decimal digits: 7 gives "07" and 123 gives "23". The value must not be
// negative, because a negative remainder would produce characters below '0'.
void DoisDigitos(std::string& s, int v) {
    s += char('0' + v / 10 % 10);
    s += char('0' + v % 10);
}

std::string DataISO(TDateTime dt) {
    const platform::DateParts p = platform::DecodeDateTime(dt);
    std::string s;
    s.reserve(32);
    // The year goes out in two halves, 2024 as 20 and 24, which gives four digits with the same
    // helper.
    DoisDigitos(s, p.Year / 100);
    DoisDigitos(s, p.Year % 100);
    s += '-';
    DoisDigitos(s, p.Month);
    s += '-';
    DoisDigitos(s, p.Day);
    return s;
}

// "yyyy-mm-ddThh:nn:ss" and the offset ("-03:00"); an offset of 0 writes none.
std::string DataHoraJSON(TDateTime dt, int timeZone) {
    const platform::DateParts p = platform::DecodeDateTime(dt);
    std::string s = DataISO(dt);
    s += 'T';
    DoisDigitos(s, p.Hour);
    s += ':';
    DoisDigitos(s, p.Minute);
    s += ':';
    DoisDigitos(s, p.Second);
    // timeZone is in minutes, and 0 means that none was set: the machine's own offset for that
    // instant is used instead. With -180 the suffix becomes "-03:00", from 180 / 60 = 3 and 180 %
    // 60 = 0.
    const int deslocamento = timeZone != 0 ? timeZone : DeslocamentoLocal(dt);
    if (deslocamento != 0) {
        s += deslocamento > 0 ? '+' : '-';
        // The sign is already written, and DoisDigitos needs a value that is not negative.
        const int abs = std::abs(deslocamento);
        DoisDigitos(s, abs / 60);
        s += ':';
        DoisDigitos(s, abs % 60);
    }
    return s;
}

// The digits of a document or authorisation number; "123" when too few remain.
std::string DigitosOuPadrao(std::string_view texto, size_t minimo) {
    // The length is tested after the other characters are gone. With a minimum of 3, "A-12" leaves
    // "12" and is replaced; with a minimum of 1 just a text without digits is replaced.
    std::string d = TrimStr(DigitsOnly(texto));
    return d.size() < minimo ? "123" : d;
}

// A text for the tax authority or the taxpayer, each line break sent as "\n" (a backslash
// and an n, which the JSON escaping writes as "\\n").
std::string InformacaoAdicional(std::string_view texto) {
    // The cleaning has to come before the line breaks are replaced: it removes backslashes, and
    // would take away the one in the "\\n" put in below. Only the pair CR LF is replaced; a lone
    // line feed that is still in the text is left for the JSON escaping.
    std::string s = RemoveSpecialChars(RemoveAccents(RemoveSpecialChars(TrimStr(texto))));
    if (!TrimStr(s).empty()) s = ReplaceAll(s, "\r\n", "\\n");
    return s;
}

// The item number counts from 1, so exactly ItensMaximos items are accepted and the next one
// throws. This bounds how many objects a mirror can make the reader create.
void ExigirPoucosItens(int item, std::string_view grupo) {
    if (item > TKaBPeLeitor::ItensMaximos)
        throw platform::Exception("Espelho BP-e com itens demais no grupo: " + std::string(grupo));
}

// The comparison is on the two-character text, so "3" does not count as a card. Both the JSON and
// the XML builder use this test to decide whether card data is written.
bool Cartao(std::string_view forma) { return forma == "03" || forma == "04"; }

// The buyer's and the agency's address in the mirror; only the buyer's has the country.
void EnderecoCurto(TKaBPeGerador& g, const std::string& grupo, const TKaBPe_Endereco& e,
                   const TKaBPe_CompradorEndereco* pais) {
    // A group is closed by calling wGrupo again with "/" before its name, so the opening and
    // closing calls must be kept in pairs. The country comes through its own pointer because e is
    // seen here as the base type, which does not offer those fields; null leaves them out.
    g.wGrupo(grupo);
    g.wCampoN(tcStr, "xLgr", e.Logradouro);
    g.wCampoN(tcInt, "nro", e.Numero);
    g.wCampoN(tcStr, "xCpl", e.Complemento);
    g.wCampoN(tcStr, "xBairro", e.Bairro);
    g.wCampoN(tcStr, "cMun", e.CodigoMunicipio);
    g.wCampoN(tcStr, "xMun", e.NomeMunicipio);
    g.wCampoN(tcStr, "CEP", e.CEP);
    g.wCampoN(tcStr, "UF", e.UF);
    if (pais) {
        g.wCampoN(tcInt, "cPais", pais->CodigoPais);
        g.wCampoN(tcStr, "xPais", pais->NomePais);
    }
    g.wCampoN(tcStr, "Fone", e.Telefone);
    g.wCampoN(tcStr, "Email", e.Email);
    g.wGrupo("/" + grupo);
}

}  // namespace

// ---- TKaBPE ---------------------------------------------------------------------------

TKaBPE::TKaBPE() {
    // These starting values hold for a new object only. LimparDadosClasse sets the same fields to
    // zero or empty, so after a mirror has been read they do not return to these defaults.
    Identificacao.VersaoAplicativo = "1.00";
    Identificacao.TipoAmbiente = 2;
    Identificacao.Modelo = "63";
    Identificacao.CodigoVerificador = 9;
    Identificacao.TipoEmissao = 1;
    Identificacao.TipoBPe = 0;
    Identificacao.PresencaComprador = 2;
}

void TKaBPE::DoOnErro(int ACodigo, const std::string& AErro) {
    // While TipoEmissao is 2 (contingency) the error is dropped without a trace, and with no
    // handler set nothing happens either. Code that must stop on an error cannot rely on this
    // call.
    if (OnErro && Identificacao.TipoEmissao != 2) OnErro(ACodigo, AErro);
}

void TKaBPE::DoOnResposta(TKaBPe_Resposta& AResposta) {
    // The handler gets the response by non-const reference, so it can change it in place.
    if (OnResposta) OnResposta(AResposta);
}

// Builds no JSON itself: it fills the fields with a sample ticket for the builders to use, and
// does nothing when ADemo is false. Fields it does not set, such as the issue date, keep what they
// had.
void TKaBPE::MontarJSON(bool ADemo) {
    if (!ADemo) return;
    Identificacao.CodigoUF = 50;
    Identificacao.Serie = "1";
    Identificacao.Numero = 22;
    Identificacao.PresencaComprador = 1;
    Identificacao.UFInicioViagem = "MS";
    Identificacao.CodigoInicioViagem = "5002704";
    Identificacao.UFFimViagem = "RO";
    Identificacao.CodigoFimViagem = "1100122";

    // A made-up sample issuer: no real company.
    Emitente.RazaoSocial = "Empresa Exemplo de Transportes Ltda";
    Emitente.NomeFantasia = "Exemplo Transportes";
    Emitente.CNPJ = "11222333000181";
    Emitente.InscricaoEstadual = "283000001";
    Emitente.InscricaoMunicipal = "1000001";
    Emitente.Endereco.Logradouro = "Rua das Amostras";
    Emitente.Endereco.Numero = 100;
    Emitente.Endereco.Bairro = "Centro";
    Emitente.Endereco.CodigoMunicipio = "5002704";
    Emitente.Endereco.NomeMunicipio = "Campo Grande";
    Emitente.Endereco.UF = "MS";
    Emitente.Endereco.CEP = "79002000";

    Passagem.OrigemCodigo = "0771";
    Passagem.OrigemDescricao = "Campo grande";
    Passagem.DestinoCodigo = "0962";
    Passagem.DestinoDescricao = "Ji-Paraná";
    Passagem.Passageiro.TipoDocumento = 1;
    Passagem.Passageiro.NumeroDocumento = "999999";

    Viagem.CodigoLinha = "01998";
    Viagem.DescricaoLinha = "Campo grande x Ji-Paraná";
    Viagem.TipoViagem = "00";
    Viagem.TipoServicoCategoria = 1;
    Viagem.Acomodacao = 1;

    Valor.Total = 100;
    Valor.Desconto = 0;
    Valor.Pago = 100;
    Valor.Troco = 0;
    // The two components add up to the total: 98.8 + 1.2 = 100. Add appends, so the list should be
    // empty before the sample is loaded.
    auto& tarifa = Valor.Componentes.Add();
    tarifa.Tipo = "01";
    tarifa.Descricao = "TARIFA";
    tarifa.Valor = 98.8;
    auto& taxa = Valor.Componentes.Add();
    taxa.Tipo = "02";
    taxa.Descricao = "TAXA EMBARQUE";
    taxa.Valor = 1.2;

    // Tipo and CST must be set together: GerarXML chooses the tax group by Tipo, while
    // GerarJSONEmissao looks at CST alone. The sample tax is 17% of 100, which is 17.
    Impostos.Tipo = tpICMS00;
    Impostos.CST = "00";
    Impostos.ICMS.ValorBaseDeCalculo = 100;
    Impostos.ICMS.Aliquota = 17;
    Impostos.ICMS.Valor = 17;
}

// Writes the whole issue body in one pass, in key order, into a local string, so an exception on
// the way leaves no partial result. Optional groups are left out when the data that opens them is
// absent. It is not const because it also normalises the card brand in the stored payments.
std::string TKaBPE::GerarJSONEmissao() {
    const bool contingencia = Identificacao.TipoEmissao == 2;
    // Checked before anything is written: these go out bare, as numbers.
    if (contingencia) ExigirDigitos("serie", Identificacao.Serie);
    // The condition repeats the one under which the code is written further down, so a bad code
    // stops the issue only when it would really be sent.
    if (!Comprador.Nome.empty() && !Comprador.Endereco.CodigoMunicipio.empty())
        ExigirDigitos("codigo_municipio", Comprador.Endereco.CodigoMunicipio);

    std::string s;
    s.reserve(3072);
    EscritorJSON j(s);
    j.AbreObjeto();
    j.Inteiro("id", DadosVenda.VendaItemBPe_Id);
    j.Inteiro("pessoa_id", Usuario_Id);
    j.AbreObjeto("informacoes");

    const auto& id = Identificacao;
    j.AbreObjeto("identificacao");
    j.Inteiro("codigo_uf", id.CodigoUF);
    // The document is identified either by series and number, in contingency, or by its access
    // key, never by both. The series can go as a bare number because it was checked at the top.
    if (contingencia) {
        j.NumeroDeDigitos("serie", id.Serie);
        j.Inteiro("numero", id.Numero);
    } else {
        j.Texto("chave_acesso", id.ChaveAcesso);
    }
    j.Inteiro("tipo_bpe", id.TipoBPe);
    j.Inteiro("tipo_ambiente", id.TipoAmbiente);
    j.Texto("data_hora_emissao", DataHoraJSON(id.DataHoraEmissao, TimeZone));
    j.Inteiro("tipo_emissao", id.TipoEmissao);
    j.Inteiro("presenca_comprador", id.PresencaComprador);
    j.Texto("uf_inicio_viagem", id.UFInicioViagem);
    j.Texto("codigo_inicio_viagem", id.CodigoInicioViagem);
    j.Texto("uf_fim_viagem", id.UFFimViagem);
    j.Texto("codigo_fim_viagem", id.CodigoFimViagem);
    if (contingencia) {
        j.Texto("data_hora_entrada_contigencia", DataHoraJSON(id.DataHoraEntradaContingencia, TimeZone));
        j.Texto("justificativa_contigencia", id.JustificativaContingencia);
    }
    j.FechaObjeto();

    j.AbreObjeto("emitente");
    j.Inteiro("cnae", Emitente.CNAE);
    j.Texto("cnpj", Emitente.CNPJ);
    j.Texto("inscricao_estadual", Emitente.InscricaoEstadual);
    j.Texto("nome_ou_razao_social", Limpo(Emitente.RazaoSocial));
    j.Texto("nome_fantasia", Limpo(Emitente.NomeFantasia));
    // Among the issuer's fields this is the one left out when empty; the others are sent even as
    // empty strings.
    if (!Emitente.InscricaoMunicipal.empty()) j.Texto("inscricao_municipal", Emitente.InscricaoMunicipal);
    j.Inteiro("codigo_regime_tributario", Emitente.CRT);
    j.Texto("termo_de_autorizacao_de_servico_regular", Emitente.TAR);
    j.AbreObjeto("endereco");
    j.Texto("codigo_municipio", Emitente.Endereco.CodigoMunicipio);
    j.Texto("nome_municipio", Limpo(Emitente.Endereco.NomeMunicipio));
    j.Texto("uf", Emitente.Endereco.UF);
    j.Texto("bairro", Limpo(Emitente.Endereco.Bairro));
    j.Texto("logradouro", Limpo(Emitente.Endereco.Logradouro));
    j.Inteiro("numero", Emitente.Endereco.Numero);
    j.Texto("cep", Emitente.Endereco.CEP);
    j.FechaObjeto();
    j.FechaObjeto();

    // The name decides for the whole group: with no name, a CNPJ, CPF or address that was filled
    // in is not sent.
    if (!Comprador.Nome.empty()) {
        const auto& c = Comprador;
        const auto& e = Comprador.Endereco;
        j.AbreObjeto("comprador");
        // Accents stay in the buyer's name, unlike the address texts below, which go through Limpo
        // and lose them.
        j.Texto("nome_ou_razao_social", RemoveSpecialChars(c.Nome));
        if (!c.CNPJ.empty()) j.Texto("cnpj", c.CNPJ);
        if (!c.CPF.empty()) j.Texto("cpf", c.CPF);
        if (!c.IdEstrangeiro.empty()) j.Texto("identificacao_estrangeiro", c.IdEstrangeiro);
        if (!c.IE.empty()) j.Texto("inscricao_estadual", c.IE);
        j.AbreObjeto("endereco");
        if (!e.Logradouro.empty()) j.Texto("logradouro", Limpo(e.Logradouro));
        if (e.Numero != 0) j.Inteiro("numero", e.Numero);
        if (!e.Bairro.empty()) j.Texto("bairro", Limpo(e.Bairro));
        // The buyer's municipality code goes as a number, while the issuer's and the agency's go
        // as text. This is why it had to pass the digit check first.
        if (!e.CodigoMunicipio.empty()) j.NumeroDeDigitos("codigo_municipio", e.CodigoMunicipio);
        if (!e.NomeMunicipio.empty()) j.Texto("nome_municipio", Limpo(e.NomeMunicipio));
        if (!e.CEP.empty()) j.Texto("cep", e.CEP);
        if (!e.UF.empty()) j.Texto("uf", e.UF);
        if (e.CodigoPais != 0) j.Inteiro("codigo_pais", e.CodigoPais);
        if (!e.NomePais.empty()) j.Texto("nome_pais", Limpo(e.NomePais));
        if (!e.Telefone.empty()) j.Texto("telefone", e.Telefone);
        // Sent even when empty, so the address object has at least this key.
        j.Texto("email", e.Email);
        j.FechaObjeto();
        j.FechaObjeto();
    }

    // Both flags are needed here, while GerarXML looks at OK alone. An agency with OK set and
    // UtilizarDados unset therefore shows up in the mirror but not in the issue body.
    if (Agencia.OK && Agencia.UtilizarDados) {
        const auto& e = Agencia.Endereco;
        j.AbreObjeto("agencia");
        j.Texto("nome_ou_razao_social", Limpo(Agencia.RazaoSocial));
        j.Texto("cnpj", Agencia.CNPJ);
        j.AbreObjeto("endereco");
        j.Texto("logradouro", Limpo(e.Logradouro));
        j.Inteiro("numero", e.Numero);
        j.Texto("codigo_municipio", e.CodigoMunicipio);
        j.Texto("bairro", Limpo(e.Bairro));
        j.Texto("nome_municipio", Limpo(e.NomeMunicipio));
        j.Texto("uf", e.UF);
        j.FechaObjeto();
        j.FechaObjeto();
    }

    {
        const auto& p = Passagem;
        const auto& pass = Passagem.Passageiro;
        j.AbreObjeto("passagem");
        j.Texto("codigo_origem", p.OrigemCodigo);
        j.Texto("descricao_origem", Limpo(p.OrigemDescricao));
        j.Texto("codigo_destino", p.DestinoCodigo);
        j.Texto("descricao_destino", Limpo(p.DestinoDescricao));
        // A ticket issued after its boarding time boards, for the service, at the issue.
        const TDateTime embarque = id.DataHoraEmissao.Value > p.DataHoraEmbarque.Value
                                       ? id.DataHoraEmissao : p.DataHoraEmbarque;
        j.Texto("data_hora_embarque", DataHoraJSON(embarque, TimeZone));
        j.AbreObjeto("passageiro");
        // Trimmed before the test, so a CPF made of blanks is left out instead of being sent as an
        // empty value.
        const std::string cpf = TrimStr(pass.CPF);
        if (!cpf.empty()) j.Texto("cpf", cpf);
        j.Texto("nome", TrimStr(Limpo(pass.Nome)));
        j.Inteiro("tipo_documento", pass.TipoDocumento);
        // At least three digits are needed: "12" or a document without digits goes out as "123".
        j.Texto("numero_documento", DigitosOuPadrao(pass.NumeroDocumento, 3));
        j.Texto("data_nascimento", DataISO(pass.DataNascimento));
        j.FechaObjeto();
        j.FechaObjeto();
    }

    {
        const auto& v = Viagem;
        j.AbreObjeto("viagem");
        // For departures from MS the route code is the direction: "Ida" gives "1", "Volta" gives
        // "2", and another text passes unchanged. The comparison is case-sensitive. For other
        // states the line code is sent.
        if (Passagem.OrigemUF == "MS")
            j.Texto("codigo_percurso", v.Sentido == "Ida" ? "1" : v.Sentido == "Volta" ? "2" : v.Sentido);
        else
            j.Texto("codigo_percurso", v.CodigoLinha);
        j.Texto("descricao_percurso", Limpo(v.DescricaoLinha));
        j.Texto("tipo", v.TipoViagem);
        // Uses the stored boarding time, not the adjusted one. For a ticket issued at 10:05 for a
        // 10:00 departure, the ticket group says 10:05 and the trip still says 10:00.
        j.Texto("data_hora", DataHoraJSON(Passagem.DataHoraEmbarque, TimeZone));
        j.Inteiro("tipo_servico", v.TipoServicoCategoria);
        j.Inteiro("tipo_trecho", v.TipoTrecho);
        j.Inteiro("acomodacao", v.Acomodacao);
        if (!v.PrefixoLinha.empty()) j.Texto("prefixo_linha", v.PrefixoLinha);
        // Passing through an integer drops leading zeros, so seat "07" is sent as the text "7".
        if (!v.Poltrona.empty()) j.Texto("poltrona", std::to_string(platform::StrToInt(v.Poltrona)));
        j.FechaObjeto();
    }

    if (Substituicao.eSubstituicao) {
        j.AbreObjeto("informacoes_substituicao");
        j.Texto("chave", Substituicao.ChaveBilheteSubstituicao);
        j.Inteiro("tipo_substituicao", Substituicao.TipoSubstituicao);
        j.FechaObjeto();
    }

    // The service fee is part of what was paid but not of the ticket's value.
    const Currency taxa = Valor.Intermediacao;
    // The fee leaves the amounts only while ExecutarESalvarJSON has raised the flag and the fee is
    // not zero. With a total and a paid amount of 110 and a fee of 10, both go out as 100. The
    // subtraction runs in Currency, not in binary floating point; with no fee the doubles are
    // written directly.
    const bool taxaNoValor = eJSONIntermediacao && taxa != Currency();
    j.AbreObjeto("valor");
    if (taxaNoValor)
        j.Moeda("total", DoubleParaCurrency(Valor.Total) - taxa);
    else
        j.Decimal("total", Valor.Total);
    j.Decimal("desconto", Valor.Desconto);
    if (Valor.TipoDesconto != 0) {
        // The code is padded to two characters, so 5 is sent as "05".
        j.Texto("tipo_desconto", PadZerosInt(Valor.TipoDesconto, 2));
        j.Texto("codigo_desconto", Valor.CodigoDesconto);
        j.Texto("descricao_desconto", DescricaoTipoDesconto(Valor.TipoDesconto));
    }
    if (taxaNoValor)
        j.Moeda("pago", DoubleParaCurrency(Valor.Pago) - taxa);
    else
        j.Decimal("pago", Valor.Pago);
    // The change needs no correction: total and paid amount both fall by the same fee, so their
    // difference stays the same.
    j.Decimal("troco", Valor.Troco);
    j.AbreLista("componentes");
    for (const auto& c : Valor.Componentes) {
        Currency valor = DoubleParaCurrency(c.Valor);
        // The components must still add up to the reduced total, so the fee comes off the fare.
        // With Tarifa 105, another charge of 5 and a fee of 10, the parts become 95 and 5,
        // matching a total of 100. The match is by description, ignoring case, so exactly one
        // component has to carry that name for the sum to hold.
        if (taxaNoValor && platform::SameText(c.Descricao, "Tarifa")) valor -= taxa;
        j.AbreObjeto();
        j.Texto("tipo", c.Tipo);
        j.Texto("descricao", c.Descricao);
        j.Moeda("valor", valor);
        j.FechaObjeto();
    }
    j.FechaLista();
    j.FechaObjeto();

    j.AbreObjeto("impostos");
    j.AbreObjeto("icms");
    j.AbreObjeto("tipo");
    j.Texto("cst", Impostos.CST);
    // CST "40" sends the code alone. The other codes add base, rate and amount, and "20" also adds
    // the percentage by which the base is reduced.
    if (Impostos.CST != "40") {
        if (Impostos.CST == "20")
            j.Decimal("percentual_reducao_base_de_calculo", Impostos.ICMS.PercentualReducaoBaseCalculo);
        j.Decimal("base_de_calculo", Impostos.ICMS.ValorBaseDeCalculo);
        j.Decimal("aliquota", Impostos.ICMS.Aliquota);
        j.Decimal("valor", Impostos.ICMS.Valor);
    }
    j.FechaObjeto();
    j.FechaObjeto();
    j.FechaObjeto();

    // The fee comes off the first payment larger than it, once.
    const bool taxaNoPagamento = eJSONIntermediacao || taxa != Currency();
    // What is still to be taken off; it falls to zero as soon as one payment has absorbed the
    // whole fee. The fee is not split over several payments.
    Currency restante = taxa;
    j.AbreLista("pagamento");
    for (auto& pg : Pagamento) {
        bool inteiro = true;
        Currency valor, valorCartao;
        // The payment must be strictly larger than the fee. With a fee of 10 and payments of 10,
        // 50 and 40, the amounts sent are 10, 40 and 40. After the deduction the remainder is
        // zero, so later positive payments also enter this branch, lose nothing and are written as
        // Currency. If no payment is larger, none is reduced.
        if (taxaNoPagamento && !(restante >= DoubleParaCurrency(pg.Valor))) {
            inteiro = false;
            valor = DoubleParaCurrency(pg.Valor) - restante;
            valorCartao = DoubleParaCurrency(pg.Cartao.Valor) - restante;
            restante = Currency();
        }
        j.AbreObjeto();
        j.Texto("forma", pg.Forma);
        if (inteiro)
            j.Decimal("valor", pg.Valor);
        else
            j.Moeda("valor", valor);
        if (Cartao(pg.Forma)) {
            auto& cartao = pg.Cartao;
            // Brands above 6 are sent as 99. cartao is a reference to the stored payment, so the
            // change stays in the object and a later GerarXML writes 99 as well.
            if (cartao.Bandeira > 6) cartao.Bandeira = 99;
            j.AbreObjeto("cartao");
            j.Inteiro("tipo_integracao", cartao.TipoIntegracao);
            if (inteiro)
                j.Decimal("valor", cartao.Valor);
            else
                j.Moeda("valor", valorCartao);
            // The card's CNPJ is left out in contingency; the remaining card fields go in both
            // modes.
            if (!contingencia) j.Texto("cnpj", cartao.CNPJ);
            j.Texto("bandeira", PadZerosInt(cartao.Bandeira, 2));
            // With a minimum of one digit, just an authorisation without digits is replaced by
            // "123".
            j.Texto("numero_autorizacao", DigitosOuPadrao(cartao.Autorizacao, 1));
            j.FechaObjeto();
        }
        j.FechaObjeto();
    }
    j.FechaLista();

    const std::string fisco = InformacaoAdicional(InformacoesAdicionais.Fisco);
    const std::string contribuinte = InformacaoAdicional(InformacoesAdicionais.Contribuinte);
    // One filled text is enough to open the group, and both keys are then written, the other one
    // possibly empty.
    if (!fisco.empty() || !contribuinte.empty()) {
        j.AbreObjeto("informacoes_adicionais");
        j.Texto("fisco", fisco);
        j.Texto("contribuinte", contribuinte);
        j.FechaObjeto();
    }

    j.FechaObjeto();
    j.FechaObjeto();
    return s;
}

// Builds the body of a normal issue, keeps it in JSONString and logs it if SalvarJSON is set.
// TipoEmissao is forced to 1 and stays so afterwards, so the access key must be filled beforehand:
// this mode sends the key in place of series and number.
std::string TKaBPE::ExecutarESalvarJSON() {
    Identificacao.TipoEmissao = 1;
    eJSONIntermediacao = true;
    // The flag has to come down on the failure path too; left raised, a later direct call to
    // GerarJSONEmissao would take the fee off the amounts. JSONString keeps its earlier content
    // when the build throws.
    try {
        JSONString = GerarJSONEmissao();
    } catch (...) {
        eJSONIntermediacao = false;
        throw;
    }
    eJSONIntermediacao = false;
    // The log is written after JSONString is set, so a disk error that throws here still leaves
    // the finished body in the object.
    if (SalvarJSON) GravarLogRequisicao(JSONString);
    return JSONString;
}

namespace {

// The protocol goes bare into an event body: only digits can, anything else would change
// the document.
void ProtocoloNoEvento(EscritorJSON& j, const std::string& protocolo) {
    // Starting from the empty test makes an empty protocol fail, which NumeroDeDigitos alone would
    // send as 0. "0012" is accepted and goes as 12, while "12a" throws and the caller's half-built
    // body is discarded.
    bool digitos = !protocolo.empty();
    for (char c : protocolo) digitos = digitos && c >= '0' && c <= '9';
    if (!digitos) throw platform::Exception("Protocolo do BP-e inválido: " + protocolo);
    j.NumeroDeDigitos("protocolo", protocolo);
}

}  // namespace

// Uses its arguments alone and none of the ticket's fields. The justification is free text and is
// escaped by Texto; the protocol goes as a number and throws if it is not all digits.
std::string TKaBPE::CorpoEvento(const std::string& chave, const std::string& justificativa,
                                const std::string& protocolo) const {
    std::string s;
    EscritorJSON j(s);
    j.AbreObjeto();
    j.Texto("chave_acesso", chave);
    j.Texto("justificativa", justificativa);
    ProtocoloNoEvento(j, protocolo);
    j.FechaObjeto();
    return s;
}

// Reads TrocarPoltrona, which LimparDadosClasse resets, so the key, protocol and seat must be
// filled after a mirror has been read, not before. The seat is a number here, while the issue body
// sends it as text.
std::string TKaBPE::CorpoTrocaPoltrona() const {
    std::string s;
    EscritorJSON j(s);
    j.AbreObjeto();
    j.Texto("chave_acesso", TrocarPoltrona.ChaveAcesso);
    ProtocoloNoEvento(j, TrocarPoltrona.Protocolo);
    j.Inteiro("poltrona", TrocarPoltrona.Poltrona);
    j.FechaObjeto();
    return s;
}

void TKaBPE::GravarLogRequisicao(const std::string& texto) {
    const std::string pasta = ExeFolder() + "logbpe/";
    // An existing folder is no error here. The permissions are replaced at each call, so a folder
    // that already existed with wider access is narrowed as well.
    std::filesystem::create_directories(pasta);
    // Request bodies name passengers: the folder is the service account's alone.
    std::filesystem::permissions(pasta, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // The ticket id together with a time down to the millisecond keeps successive bodies of the
    // same ticket in separate files.
    const std::string nome = pasta + "log_bpe_" + std::to_string(Passagem.PassagemId) + "_" +
                             platform::FormatDateTime("ddmmYY_hhnnsszzz", platform::Now()) + ".txt";
    GravarTextoEmArquivo(nome, texto, false, false);
}

// ---- The mirror XML -------------------------------------------------------------------

void TKaBPE::GerarXML(bool /*Assinar: the service signs; nothing is signed here*/) {
    // Writes the mirror by appending to the generator's buffer group by group; each opening call
    // needs its "/" counterpart further down. The tag names are a contract with LerDocumento,
    // which looks fields up by the same text, so a tag renamed here must be renamed there too.
    TKaBPeGerador& g = gerador_;
    // The generator is a member and keeps its text between calls; without this the new document
    // would be appended to the previous one.
    g.ArquivoFormatoXML.clear();
    g.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    g.wGrupo("BPe xmlns=\"http://www.portalfiscal.inf.br/bpe\"");
    // The key comes from the service's response, not from Identificacao.ChaveAcesso. Until a
    // response has filled it in, the attribute holds just the prefix "BPe".
    g.wGrupo("infBPe Id=\"BPe" + Resposta.ChaveAcesso + "\" versao=\"1.0\"");

    const auto& id = Identificacao;
    g.wGrupo("identificacao");
    g.wCampoO(tcInt, "codigo_uf", id.CodigoUF);
    g.wCampoO(tcStr, "serie", id.Serie);
    g.wCampoO(tcStr, "numero", std::to_string(id.Numero));
    g.wCampoO(tcInt, "tipo_bpe", id.TipoBPe);
    g.wCampoO(tcInt, "tipo_ambiente", id.TipoAmbiente);
    g.wCampoN(tcStr, "mod", id.Modelo);
    g.wCampoO(tcDatHor, "data_hora_emissao", id.DataHoraEmissao);
    g.wCampoO(tcInt, "tipo_emissao", id.TipoEmissao);
    g.wCampoO(tcInt, "presenca_comprador", id.PresencaComprador);
    g.wCampoO(tcStr, "uf_inicio_viagem", id.UFInicioViagem);
    g.wCampoO(tcStr, "codigo_inicio_viagem", id.CodigoInicioViagem);
    g.wCampoO(tcStr, "uf_fim_viagem", id.UFFimViagem);
    g.wCampoO(tcStr, "codigo_fim_viagem", id.CodigoFimViagem);
    if (id.TipoEmissao == 2) {
        // The spelling of these two tags is the one LerDocumento looks for, so correcting it on
        // one side would lose the values on reading.
        g.wCampoN(tcDatHor, "data_hora_entrada_contigencia", id.DataHoraEntradaContingencia);
        g.wCampoN(tcStr, "justificativa_contigencia", id.JustificativaContingencia);
    }
    g.wGrupo("/identificacao");

    g.wGrupo("emitente");
    g.wCampoO(tcInt, "cnae", Emitente.CNAE);
    g.wCampoO(tcStr, "cnpj", Emitente.CNPJ);
    g.wCampoO(tcStr, "inscricao_estadual", Emitente.InscricaoEstadual);
    g.wCampoO(tcStr, "nome_ou_razao_social", Emitente.RazaoSocial);
    g.wCampoO(tcStr, "inscricao_municipal", Emitente.InscricaoMunicipal);
    g.wCampoO(tcInt, "codigo_regime_tributario", Emitente.CRT);
    g.wCampoN(tcStr, "termo_de_autorizacao_de_servico_regular", Emitente.TAR);
    {
        const auto& e = Emitente.Endereco;
        g.wGrupo("endereco");
        g.wCampoN(tcStr, "codigo_municipio", e.CodigoMunicipio);
        g.wCampoN(tcStr, "nome_municipio", e.NomeMunicipio);
        g.wCampoN(tcStr, "uf", e.UF);
        g.wCampoN(tcStr, "bairro", e.Bairro);
        g.wCampoN(tcStr, "logradouro", e.Logradouro);
        g.wCampoN(tcInt, "numero", e.Numero);
        g.wCampoN(tcStr, "xCpl", e.Complemento);
        g.wCampoN(tcStr, "CEP", e.CEP);
        g.wCampoN(tcStr, "Fone", e.Telefone);
        g.wCampoN(tcStr, "Email", e.Email);
        g.wGrupo("/endereco");
    }
    g.wGrupo("/emitente");

    // The same rule as in the issue body: without a name there is no buyer group. The buyer is
    // written for the mirror's readers, as LerDocumento does not restore it.
    if (!Comprador.Nome.empty()) {
        const auto& c = Comprador;
        const auto& e = Comprador.Endereco;
        g.wGrupo("comp");
        g.wCampoN(tcStr, "xNome", c.Nome);
        g.wCampoN(tcStr, "CNPJ", c.CNPJ);
        g.wCampoN(tcStr, "CPF", c.CPF);
        g.wCampoN(tcInt, "idEstrangeiro", c.IdEstrangeiro);
        g.wCampoN(tcStr, "IE", c.IE);
        // The same object is passed twice, once as the plain address and once as the buyer's
        // address with its country fields.
        EnderecoCurto(g, "enderComp", e, &e);
        g.wGrupo("/comp");
    }

    if (Agencia.OK) {
        const auto& e = Agencia.Endereco;
        g.wGrupo("Agencia");
        g.wCampoN(tcStr, "xNome", Agencia.RazaoSocial);
        g.wCampoN(tcStr, "CNPJ", Agencia.CNPJ);
        EnderecoCurto(g, "enderAgencia", e, nullptr);
        g.wGrupo("/Agencia");
    }

    if (Substituicao.eSubstituicao) {
        g.wGrupo("infBPeSub");
        g.wCampoO(tcStr, "chBPe", Substituicao.ChaveBilheteSubstituicao);
        g.wCampoO(tcInt, "tpSub", Substituicao.TipoSubstituicao);
        g.wGrupo("/infBPeSub");
    }

    {
        const auto& p = Passagem;
        const auto& pass = Passagem.Passageiro;
        g.wGrupo("passagem");
        g.wCampoO(tcStr, "codigo_origem", p.OrigemCodigo);
        g.wCampoO(tcStr, "descricao_origem", p.OrigemDescricao);
        g.wCampoO(tcStr, "codigo_destino", p.DestinoCodigo);
        g.wCampoO(tcStr, "descricao_destino", p.DestinoDescricao);
        g.wCampoO(tcDatHor, "data_hora_embarque", p.DataHoraEmbarque);
        g.wGrupo("passageiro");
        g.wCampoN(tcStr, "nome", pass.Nome);
        g.wCampoN(tcInt, "tipo_documento", pass.TipoDocumento);
        g.wCampoN(tcStr, "numero_documento", pass.NumeroDocumento);
        g.wCampoN(tcStr, "CPF", pass.CPF);
        g.wCampoN(tcDat, "dNasc", pass.DataNascimento);
        g.wCampoN(tcStr, "Fone", pass.Telefone);
        g.wCampoN(tcStr, "Email", pass.Email);
        g.wGrupo("/passageiro");
        g.wGrupo("/passagem");
    }

    {
        const auto& v = Viagem;
        g.wGrupo("viagem");
        g.wCampoN(tcStr, "codigo_percurso", v.CodigoLinha);
        g.wCampoN(tcStr, "descricao_percurso", v.DescricaoLinha);
        g.wCampoN(tcStr, "tipo", v.TipoViagem);
        // The mirror takes the trip's own date and time, while the issue body sends the boarding
        // time under the same name.
        g.wCampoO(tcDatHor, "data_hora", v.DataHoraViagem);
        g.wCampoN(tcInt, "tipo_servico", v.TipoServicoCategoria);
        g.wCampoN(tcInt, "tipo_trecho", v.TipoTrecho);
        g.wCampoN(tcInt, "acomodacao", v.Acomodacao);
        g.wCampoN(tcDatHor, "dhConexao", v.DataHoraConexao);
        g.wCampoN(tcStr, "prefixo", v.PrefixoLinha);
        g.wCampoN(tcStr, "poltrona", v.Poltrona);
        g.wCampoN(tcStr, "plataforma", v.Plataforma);
        g.wGrupo("/viagem");
    }

    g.wGrupo("valor");
    // The amounts are written as stored. The fee that GerarJSONEmissao may take off is still
    // included, so mirror and issue body can differ by that fee.
    g.wCampoN(tcDe2, "total", Valor.Total);
    g.wCampoN(tcDe2, "desconto", Valor.Desconto);
    g.wCampoN(tcDe2, "pago", Valor.Pago);
    g.wCampoN(tcDe2, "troco", Valor.Troco);
    g.wCampoN(tcInt, "tipo_desconto", Valor.TipoDesconto);
    g.wCampoN(tcStr, "codigo_desconto", Valor.CodigoDesconto);
    g.wCampoN(tcStr, "Desconto", Valor.DescricaoDesconto);
    // Each component gets a group of its own with the same tag; the reader fetches them back one
    // by one by their position.
    for (const auto& c : Valor.Componentes) {
        g.wGrupo("componentes");
        g.wCampoN(tcStr, "tipo", c.Tipo);
        g.wCampoN(tcStr, "descricao", c.Descricao);
        g.wCampoN(tcDe2, "valor", c.Valor);
        g.wGrupo("/componentes");
    }
    g.wGrupo("/valor");

    g.wGrupo("impostos");
    g.wGrupo("icms");
    // The choice is made by Impostos.Tipo, not by CST. tpICMS00 writes the details and tpICMS
    // leaves the group empty without a report.
    if (Impostos.Tipo == tpICMS00) {
        g.wGrupo("tipo");
        g.wCampoO(tcStr, "cst", Impostos.CST);
        g.wCampoO(tcDe2, "base_de_calculo", Impostos.ICMS.ValorBaseDeCalculo);
        g.wCampoO(tcDe2, "aliquota", Impostos.ICMS.Aliquota);
        g.wCampoO(tcDe2, "valor", Impostos.ICMS.Valor);
        g.wGrupo("/tipo");
    } else if (Impostos.Tipo != tpICMS) {
        // Reporting does not stop the build: the icms group stays empty and the rest of the mirror
        // is still written. In contingency DoOnErro passes nothing on.
        DoOnErro(100, "Tipo " + Impostos.TipoDescricao() + " não desenvolvida!");
    }
    g.wGrupo("/icms");
    g.wGrupo("/impostos");

    for (const auto& pg : Pagamento) {
        g.wGrupo("pagamento");
        g.wCampo(tcStr, "", "forma", 2, 2, 1, pg.Forma);
        g.wCampo(tcDe2, "", "valor", 1, 15, 1, pg.Valor);
        // The card's own amount is not written, so the reader later takes the payment's amount for
        // it.
        if (Cartao(pg.Forma)) {
            g.wGrupo("card");
            g.wCampoN(tcInt, "tpIntegra", pg.Cartao.TipoIntegracao);
            g.wCampoN(tcStr, "CNPJ", pg.Cartao.CNPJ);
            g.wCampoN(tcInt, "tBand", pg.Cartao.Bandeira);
            g.wCampoN(tcStr, "cAut", pg.Cartao.Autorizacao);
            g.wGrupo("/card");
        }
        g.wGrupo("/pagamento");
    }

    g.wGrupo("/infBPe");
    g.wGrupo("/BPe");
    // A signed text from an earlier run no longer matches the new content. Clearing it also makes
    // SaveToFile choose XMLOriginal.
    XMLAssinado.clear();
    // XMLOriginal is held as UTF-8 in memory; SaveToFile converts it to Windows-1252 when writing.
    XMLOriginal = platform::Cp1252ToUtf8(GarantirXMLUTF8(g.ArquivoFormatoXML));
}

// The mirror is rebuilt from the fields at each save, so edits made directly to XMLOriginal are
// lost. GerarXML must run before the choice below, since it clears XMLAssinado and refills
// XMLOriginal.
void TKaBPE::SaveToFile(const std::string& AXmlFileName, bool AAssinar) {
    GerarXML(AAssinar);
    const std::string& xml = XMLAssinado.empty() ? XMLOriginal : XMLAssinado;
    GravarTextoEmArquivo(AXmlFileName, platform::Utf8ToCp1252(xml), false, true);
}

// ---- Reading a mirror -----------------------------------------------------------------

bool TKaBPE::LerXml(const std::string& AArquivo) {
    // An empty path loads nothing and parses again the text the reader already holds, for instance
    // from an earlier LerXmlTexto.
    if (!AArquivo.empty()) leitor_.CarregarArquivo(AArquivo);
    return LerDocumento();
}

bool TKaBPE::LerXmlTexto(std::string_view bytes) {
    leitor_.CarregarTexto(bytes);
    return LerDocumento();
}

bool TKaBPE::LerDocumento() {
    TKaBPeLeitor& l = leitor_;
    // The search starts from the whole document, in case an earlier read left the reader on a
    // smaller group. The fields are emptied before the version is checked, so a document refused
    // for its version still leaves the object cleared.
    l.Grupo = l.Arquivo;
    LimparDadosClasse();

    // Must follow LimparDadosClasse, which empties IdBPe.
    IdBPe = l.rAtributo("Id=", "infBPe");
    const std::string versao = l.rAtributo("versao=", "infBPe");
    {
        // The version must be a complete number. A comma is accepted as the decimal mark by
        // turning it into a point, since from_chars knows no other: "1,0" is read as 1.0. An empty
        // text, or one with a remainder such as "1.0a", is refused. The number itself is
        // discarded, and Versao keeps the text as it was found.
        std::string numero = TrimStr(versao);
        for (char& c : numero)
            if (c == ',') c = '.';
        double v = 0;
        const char* fim = numero.data() + numero.size();
        auto r = std::from_chars(numero.data(), fim, v);
        if (numero.empty() || r.ec != std::errc() || r.ptr != fim)
            throw platform::Exception("Não encontrei o atributo: versao");
    }
    Versao = versao;

    // These helpers name just the tag; where it is looked up depends on the group the last rExtrai
    // selected. The order of the calls below therefore matters: a group's fields must be read
    // before the next group is extracted.
    auto texto = [&](std::string_view tag) { return l.rCampo(tcStr, tag).AsString(); };
    auto inteiro = [&](std::string_view tag) { return l.rCampo(tcInt, tag).AsInteger(); };
    auto decimal = [&](std::string_view tag) { return l.rCampo(tcDe2, tag).AsFloat(); };
    auto dataHora = [&](std::string_view tag) { return l.rCampo(tcDatHor, tag).AsDateTime(); };

    // When a group is missing its fields are skipped and stay as LimparDadosClasse left them; it
    // is not an error.
    if (!l.rExtrai(1, "identificacao").empty()) {
        auto& id = Identificacao;
        id.CodigoUF = inteiro("codigo_uf");
        id.TipoAmbiente = inteiro("tipo_ambiente");
        id.Modelo = texto("modelo");
        id.Serie = texto("serie");
        id.Numero = inteiro("numero");
        id.CodigoVerificador = inteiro("cDV");
        id.ModalidadeTransporte = inteiro("modal");
        id.DataHoraEmissao = dataHora("data_hora_emissao");
        id.TipoEmissao = inteiro("tipo_emissao");
        id.VersaoAplicativo = texto("verProc");
        id.TipoBPe = inteiro("tipo_bpe");
        id.PresencaComprador = inteiro("presenca_comprador");
        id.UFInicioViagem = texto("uf_inicio_viagem");
        id.CodigoInicioViagem = texto("codigo_inicio_viagem");
        id.UFFimViagem = texto("uf_fim_viagem");
        id.CodigoFimViagem = texto("codigo_fim_viagem");
        id.DataHoraEntradaContingencia = dataHora("data_hora_entrada_contigencia");
        id.JustificativaContingencia = texto("justificativa_contigencia");
    }

    if (!l.rExtrai(1, "emitente").empty()) {
        auto& em = Emitente;
        // Punctuation is dropped, so "11.222.333/0001-81" is stored as "11222333000181".
        em.CNPJ = DigitsOnly(texto("cnpj"));
        em.InscricaoEstadual = texto("inscricao_estadual");
        em.InscricaoMunicipal = texto("inscricao_municipal");
        em.RazaoSocial = texto("nome_ou_razao_social");
        em.NomeFantasia = texto("xFant");
        em.CNAE = inteiro("cnae");
        em.CRT = inteiro("codigo_regime_tributario");
        em.TAR = texto("termo_de_autorizacao_de_servico_regular");
        // The address comes last because extracting it moves the reader into the inner group.
        // Names such as "codigo_municipio" belong to that group, not to the issuer itself.
        if (!l.rExtrai(2, "endereco").empty()) {
            auto& e = em.Endereco;
            e.Logradouro = texto("logradouro");
            e.Numero = inteiro("numero");
            e.Complemento = texto("xCpl");
            e.Bairro = texto("bairro");
            e.CodigoMunicipio = texto("codigo_municipio");
            e.NomeMunicipio = texto("nome_municipio");
            e.CEP = texto("CEP");
            e.UF = texto("uf");
            e.Telefone = texto("fone");
            e.Email = texto("email");
        }
    }

    l.rExtrai(1, "comp");  // the buyer is not read back

    if (!l.rExtrai(1, "passagem").empty()) {
        auto& p = Passagem;
        p.OrigemCodigo = texto("codigo_origem");
        p.OrigemDescricao = texto("descricao_origem");
        p.DestinoCodigo = texto("codigo_destino");
        p.DestinoDescricao = texto("descricao_destino");
        p.DataHoraEmbarque = dataHora("data_hora_embarque");
        if (!l.rExtrai(2, "passageiro").empty()) {
            auto& pass = p.Passageiro;
            pass.Nome = texto("nome");
            pass.CPF = texto("CPF");
            // Set to 1 whatever the mirror holds in tipo_documento.
            pass.TipoDocumento = 1;
            pass.NumeroDocumento = texto("numero_documento");
            pass.DataNascimento = l.rCampo(tcDat, "dNasc").AsDateTime();
            pass.Telefone = texto("fone");
            pass.Email = texto("email");
        }
    }

    if (!l.rExtrai(1, "viagem").empty()) {
        auto& v = Viagem;
        v.CodigoLinha = texto("codigo_percurso");
        v.DescricaoLinha = texto("descricao_percurso");
        v.TipoViagem = texto("tipo");
        v.TipoServicoCategoria = inteiro("tipo_servico");
        v.Acomodacao = inteiro("acomodacao");
        v.TipoTrecho = inteiro("tipo_trecho");
        v.DataHoraConexao = dataHora("dhConexao");
        v.DataHoraViagem = dataHora("data_hora");
        v.PrefixoLinha = texto("prefixo");
        // Read as an integer and turned back into text, so "07" becomes "7", the same form the
        // issue body sends.
        v.Poltrona = std::to_string(inteiro("poltrona"));
        v.Plataforma = texto("plataforma");
    }

    if (!l.rExtrai(1, "valor").empty()) {
        Valor.Total = decimal("total");
        Valor.Desconto = decimal("desconto");
        Valor.Pago = decimal("pago");
        Valor.Troco = decimal("troco");
        Valor.TipoDesconto = inteiro("desconto");
        Valor.CodigoDesconto = texto("cDesconto");
        Valor.DescricaoDesconto = texto("xDesconto");
    }
    // The index starts at 1 and the loop ends at the first position that yields nothing. The limit
    // is checked before each object is created, so an oversized mirror throws early.
    for (int i = 1; !l.rExtrai(1, "componentes", "", i).empty(); ++i) {
        ExigirPoucosItens(i, "componentes");
        auto c = std::make_unique<TKaBPe_ValorComponente>();
        c->Tipo = texto("tipo");
        c->Descricao = texto("descricao");
        c->Valor = decimal("valor");
        // Ownership passes to the list; c is empty after this and must not be used.
        Valor.Componentes.Add(std::move(c));
    }

    // The inner group is looked for only if the outer one exists. LimparDadosClasse does not touch
    // Impostos, so a mirror without this group leaves the earlier tax values in place.
    if (!l.rExtrai(1, "impostos").empty() && !l.rExtrai(2, "icms").empty()) {
        Impostos.CST = texto("cst");
        Impostos.ICMS.ValorBaseDeCalculo = decimal("base_de_calculo");
        Impostos.ICMS.Aliquota = decimal("aliquota");
        Impostos.ICMS.Valor = decimal("valor");
        Impostos.ICMS.PercentualReducaoBaseCalculo = decimal("pRedBC");
        // The credit is stored as a whole number. In the default rounding mode nearbyint rounds
        // halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
        const double credito = std::nearbyint(decimal("vCred"));
        // Converting a double outside the int32_t range is undefined behaviour, so the range is
        // tested first. The test is written as a negated "inside the range" so that NaN, for which
        // every comparison is false, is refused too.
        if (!(credito >= INT32_MIN && credito <= INT32_MAX))
            throw platform::EConvertError("'" + l.rCampo(tcEsp, "vCred").AsString() +
                                          "' não é um valor inteiro válido");
        Impostos.ICMS.Credito = int32_t(credito);
    }

    for (int i = 1; !l.rExtrai(1, "pagamento", "", i).empty(); ++i) {
        ExigirPoucosItens(i, "pagamento");
        auto pg = std::make_unique<TKaBPe_Pagamento>();
        pg->Forma = texto("forma");
        pg->Valor = decimal("valor");
        // The card group of the mirror is not read: the card gets the payment's full amount and
        // fixed values for integration and brand. This is done for cash as well, where it has no
        // effect because the builders look at the card only for forms "03" and "04".
        pg->Cartao.Valor = pg->Valor;
        pg->Cartao.TipoIntegracao = 2;
        pg->Cartao.Bandeira = 99;
        Pagamento.Add(std::move(pg));
    }
    // The result is true whenever this point is reached; a bad version, too many items or a credit
    // out of range leave the method by exception.
    return true;
}

// Prepares the object for LerDocumento. Only the fields named here are emptied; Impostos,
// Substituicao, Resposta and InformacoesAdicionais are not touched and keep their content across a
// read.
void TKaBPE::LimparDadosClasse() {
    Versao.clear();
    IdBPe.clear();
    Id.clear();

    auto& id = Identificacao;
    id.CodigoUF = 0;
    id.TipoAmbiente = 0;
    id.Numero = 0;
    id.Modelo.clear();
    id.Serie.clear();
    id.ChaveAcesso.clear();
    id.CodigoVerificador = 0;
    id.ModalidadeTransporte = 0;
    id.DataHoraEmissao = TDateTime();
    // Zero is neither the constructor's 1 nor the 2 that marks contingency, so until the mirror
    // supplies a value the object counts as not in contingency.
    id.TipoEmissao = 0;
    id.VersaoAplicativo.clear();
    id.TipoBPe = 0;
    id.PresencaComprador = 0;
    id.UFInicioViagem.clear();
    id.CodigoInicioViagem.clear();
    id.UFFimViagem.clear();
    id.CodigoFimViagem.clear();
    id.DataHoraEntradaContingencia = TDateTime();
    id.JustificativaContingencia.clear();

    Emitente = TKaBPe_Emitente();
    Comprador = TKaBPe_Comprador();
    // Cleared field by field, unlike the issuer and the buyer, so that the OK and UtilizarDados
    // switches survive.
    Agencia.RazaoSocial.clear();
    Agencia.CNPJ.clear();
    Agencia.Endereco = TKaBPe_Endereco();

    // PassagemId and OrigemUF are not reset. The first names the log file and the second decides
    // how the route code is sent, so both still hold the earlier ticket's values after a read
    // unless the caller sets them.
    auto& p = Passagem;
    p.OrigemCodigo.clear();
    p.OrigemDescricao.clear();
    p.DestinoCodigo.clear();
    p.DestinoDescricao.clear();
    p.DataHoraEmbarque = TDateTime();
    p.BilheteCodigo.clear();
    p.BilheteModelo.clear();
    p.BilheteSerie.clear();
    p.BilheteNumero.clear();
    p.Passageiro = TKaBPe_Passageiro();

    // Sentido is likewise left alone; the route code for departures from MS is taken from it.
    auto& v = Viagem;
    v.CodigoLinha.clear();
    v.DescricaoLinha.clear();
    v.TipoViagem.clear();
    v.DataHoraViagem = TDateTime();
    v.TipoServicoCategoria = 0;
    v.Acomodacao = 0;
    v.TipoTrecho = 0;
    v.DataHoraConexao = TDateTime();
    v.PrefixoLinha.clear();
    v.Poltrona.clear();
    v.Plataforma.clear();

    // The fee in Intermediacao is kept. The component list has to be emptied, because LerDocumento
    // appends to it and the old items would otherwise be counted with the new ones.
    Valor.Total = 0;
    Valor.Desconto = 0;
    Valor.Pago = 0;
    Valor.Troco = 0;
    Valor.TipoDesconto = 0;
    Valor.CodigoDesconto.clear();
    Valor.DescricaoDesconto.clear();
    Valor.Msg.clear();
    Valor.TipoMsg.clear();
    Valor.Componentes.Clear();

    auto& ps = PassagemSubstituida;
    ps.OrigemCodigo.clear();
    ps.OrigemDescricao.clear();
    ps.OrigemUF.clear();
    ps.DestinoCodigo.clear();
    ps.DestinoDescricao.clear();
    ps.DestinoUF.clear();
    ps.DataHoraEmbarque = TDateTime();
    ps.DataHoraVenda = TDateTime();
    ps.BilheteCodigo.clear();
    ps.BilheteModelo.clear();
    ps.BilheteSerie.clear();
    ps.BilheteNumero.clear();

    // Emptied for the same reason as the components: payments read from the mirror are appended.
    Pagamento.Clear();
    ListaTrecho.Clear();
    NaoEmbarcou = TKaBPe_NaoEmbarcou();
    Cancelado = TKaBPe_Cancelado();
    TrocarPoltrona = TKaBPe_TrocarPoltrona();
}

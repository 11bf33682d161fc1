// uLayoutTicket: the print layout of a ticket on its pre-printed form. One engine builds
// the three layouts the clients ask for: the object layout (GerarLayoutImpressao_NEW),
// the older text layout (GerarLayoutImpressao) and the free-pass text layout
// (GerarLayoutImpressaoPasse). They share the form, ticket and printer queries, the
// ticket-wide print state worked out once per ticket and one function giving a field's
// text from its name, money flag, that state and the two fare registers; the older
// layouts are the same engine with their reduced rules and the record writer.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/KaValidacao.h"
#include "base/uLayoutImpressao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/printing/uTextosImpressao.h"
#include "sales/printing/uServicoImpressao.h"

namespace {

using platform::Query;

// Which layout is being built.
enum class TForma { Objeto, Texto, Passe };

// One bit per layout, so a column's mask can name several. A name listed twice in the column table
// has masks that don't overlap: Tipo is P.TipLin-independent P.Tipo under kObj and a constant 0
// under kTxt | kPas, so one SELECT carries it once.
constexpr unsigned kObj = 1, kTxt = 2, kPas = 4, kObjTxt = kObj | kTxt, kTodas = kObj | kTxt | kPas;
unsigned Bit(TForma f) { return f == TForma::Objeto ? kObj : f == TForma::Texto ? kTxt : kPas; }

// Turns the ticket's direction code into the word stored in Horario. Whatever is not '1', NULL
// included, becomes 'Volta', unlike the Sentido column below, which passes unknown codes through
// as they are.
const char* const kSentidoHorario = "IF(P.Sentido = '1', 'Ida', 'Volta')";
// Correlated scalar subquery on the aliases Linha and P, so it works only inside the ticket
// statement. ORDER BY with LIMIT 1 keeps it to one value when several timetables match; with none
// it is NULL, and the HoraSaida column built from it is then NULL too.
const std::string kHoraSaidaRef =
    std::string("(SELECT H.HoraSaidaRef FROM VRK.Horario H WHERE H.Linha_Id = Linha.Id AND H.Sentido = ") +
    kSentidoHorario + " AND H.HoraSaida = P.HorInic ORDER BY H.Id LIMIT 1)";
// Builds a scalar subquery for one column of the confirmed trip that matches the ticket's line,
// direction, departure date and initial time. The column name is pasted into the SQL, so it must
// be a fixed name from the code, as the "Tipo" and "Id" used below. With no such trip the value is
// NULL, which LinhaLegalETitulo reads as an extra trip.
std::string ViagemDaPassagem(const char* coluna) {
    return std::string("(SELECT V.") + coluna +
           " FROM VRK.Viagem V JOIN VRK.Horario H ON H.Id = V.Horario_Id "
           "JOIN VRK.TipoVeiculo TV ON TV.Id = V.TipoVeiculo_Id WHERE H.Linha_Id = Linha.Id AND H.Sentido = " +
           kSentidoHorario + " AND V.Confirmado = 1 AND V.DataSaida = P.Saida AND V.HoraSaida = P.HorInic LIMIT 1)";
}
// Takes the earliest link by E.Id when a ticket has several. Without a link it is NULL, and
// ALP_Numero and ALP_IdosoParcial, which compare A.Id with it, become NULL as well.
const std::string kAlpId =
    "(SELECT AP.ALP_Id FROM VRK.AlpPassagemEmitida E JOIN VRK.AlpPassagem AP ON AP.Id = E.ALPPassagem_Id "
    "WHERE E.MSGPA50_Id = P.Id ORDER BY E.Id LIMIT 1)";
// Reads alias C, the left-joined complement. IFNULL turns an absent complement into 0, so the sums
// that add this keep their value instead of becoming NULL.
const char* const kTaxasComplemento = "(IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0))";
// Each part has its own IFNULL because one NULL term would make the whole sum NULL. With fare 50,
// insurance 2, boarding fee 3, toll 4 and ferry 1 it gives 60; the object layout then adds the
// complement fees, so 5 of fees makes its total 65.
const char* const kSomaPassagem =
    "(IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0))";

// The ticket record: every column a form field can print by name, and the layouts that
// carry it (the older layouts read an older column set).
struct TColuna {
    // The name serves both as the SQL alias and as the name a form field is matched against,
    // letter case included. The expression goes into the statement unchanged.
    std::string nome, sql;
    unsigned formas;
};
// Built once, on the first call; list order is select order. An expression may use only aliases
// that SqlPassagem joins for the layouts in its mask: UE and UDe exist for the object layout
// alone, UA and SE for the object and text layouts. The ferry charge is counted under ValorPedagio
// in the object layout and under ValorOutros in the older two, so moving it in one place means
// moving it in the other to keep the parts equal to the total.
const std::vector<TColuna>& Colunas() {
    static const std::vector<TColuna> c{
        {"Passagem_Id", "P.Id", kObj},
        {"Linha_Codigo", "P.CodLin", kTodas},
        {"Linha_Descricao", "CONCAT(LO.Nome, '=', LD.Nome)", kTodas},
        {"Origem_Codigo", "P.CodOrig", kTodas},
        {"Destino_Codigo", "P.CodDes", kTodas},
        {"Embarque_Codigo", "P.CodEmb", kTodas},
        {"Desembarque_Codigo", "P.Desemb", kTodas},
        {"Embarque_UF", "UE.Sigla", kObj},
        {"Desembarque_UF", "UDe.Sigla", kObj},
        {"Origem_Descricao", "SO.Nome", kTodas},
        {"Destino_Descricao", "SD.Nome", kTodas},
        {"DataEmissao", "P.Venda", kTodas},
        {"DataVenda", "P.Venda", kTodas},
        {"HoraEmissao", "P.Hora", kObj},
        {"DataViagem", "CAST(P.Viagem AS DATE)", kTodas},
        {"HoraViagem", "P.HorPart", kTodas},
        {"DataSaida", "P.Saida", kTodas},
        {"HoraSaidaRef", kHoraSaidaRef, kTodas},
        {"HoraSaida", "IF(P.HorInic = " + kHoraSaidaRef + ", P.HorInic, " + kHoraSaidaRef + ")", kTodas},
        {"Sentido", "CASE P.Sentido WHEN '1' THEN 'Ida' WHEN '2' THEN 'Volta' ELSE P.Sentido END", kTodas},
        {"Poltrona", "P.Poltrona", kTodas},
        {"CodigoAgencia", "P.CodAgExt", kTodas},
        {"AgenciaEmitenteUF", "UA.Sigla", kObjTxt},
        {"CodigoOperador", "P.Operador", kTodas},
        {"HorarioInicial",
         "TIME_FORMAT(IF(P.HorInic = " + kHoraSaidaRef + ", P.HorInic, " + kHoraSaidaRef + "), '%H:%i')", kTodas},
        {"HorarioPartida", "TIME_FORMAT(P.HorPart, '%H:%i')", kTodas},
        {"HorarioEmTransito", "IF(P.HorInic <=> P.HorPart, ' ', 'EM TRANSITO SUJEITO ATRASO')", kTodas},
        {"TipLin", "P.TipLin", kTodas},
        {"Tipo", "P.Tipo", kObj},
        {"Tipo", "0", kTxt | kPas},
        {"TipoBilh", "P.TipoBilh", kTodas},
        {"Categ", "P.Categ", kTodas},
        {"ValorTarifa", std::string("IFNULL(P.Tarifa, 0) + ") + kTaxasComplemento, kObj},
        {"ValorTarifa", "IFNULL(P.Tarifa, 0)", kTxt | kPas},
        {"ValorSeguro", "IFNULL(P.Seguro, 0)", kTodas},
        {"ValorPedagio", "IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0)", kObj},
        {"ValorPedagio", "IFNULL(P.Pedagio, 0)", kTxt | kPas},
        {"ValorOutros", "IFNULL(P.TaxaEmb, 0)", kObj},
        {"ValorOutros", "IFNULL(P.TaxaEmb, 0) + IFNULL(P.Balsa, 0)", kTxt | kPas},
        {"ValorTotal", std::string(kSomaPassagem) + " + " + kTaxasComplemento, kObj},
        {"ValorTotal", kSomaPassagem, kTxt | kPas},
        {"ValorPago", std::string(kSomaPassagem) + " + " + kTaxasComplemento, kObj},
        {"ValorPago", kSomaPassagem, kTxt | kPas},
        {"Linha_Prefixo", "Pref.Prefixo", kTodas},
        {"Categoria", "Pref.Descricao_Reduzida", kTodas},
        {"TipoPagamento", "0", kObjTxt},
        {"ICMS", "0", kObjTxt},
        {"Outros", "0", kObjTxt},
        {"Extra", "0", kObjTxt},
        {"BilheteDeEmbarque", "0", kObjTxt},
        {"ValorPromocional", "0", kObjTxt},
        {"TarifaReal", "0", kObjTxt},
        {"TipoPagamento1", "''", kObj},
        {"TipoPagamento2", "''", kObj},
        {"TipoPagamento3", "''", kObjTxt},
        {"TipoPagamento4", "''", kTxt},
        {"DescricaoSAT", "REPLACE(CONCAT('VRK/', P.Bilhete, '/', P.Modelo, '/', P.Serie), ' ', '')", kTodas},
        {"NomePassageiro", "P.NomePass", kTodas},
        {"DocumentoPassageiro", "P.NumDoc", kTodas},
        {"OrgaoExpedidor", "P.OrgExp", kTodas},
        {"NomeCliente", "Cli.NomeUsual", kTodas},
        {"NumeroRequisicao", "Req.NumeroManual", kTodas},
        {"CupomDesctoUnico", "Ct.CupomDesctoUnico", kTodas},
        {"VendaProibida", "'VENDA PROIBIDA'", kTodas},
        {"ComprovanteTef", "'TEF'", kObjTxt},
        {"CPF", "PF.CPF", kTodas},
        {"DataNascimento", "PF.DataNascimento", kTodas},
        {"RG", "PF.RG", kTodas},
        {"Rua", "Lg.Nome", kTodas},
        {"Numero", "PE.Numero", kTodas},
        {"Cidade", "LP.Nome", kTodas},
        {"UF", "UP.Sigla", kTodas},
        {"Telefone", "PCad.Telefone1", kTodas},
        {"Idoso_Renda", "PI.Renda", kTodas},
        {"Idoso_NumeroDocumento", "PI.NumeroDocumento", kTodas},
        {"Idoso_TipoDocumento", "PI.TipoDocumento", kTodas},
        {"Idoso_OrgaoEmissor", "PI.OrgaoEmissor", kTodas},
        {"Idoso_Instituicao", "PI.Instituicao", kTodas},
        {"ReqAcrescimo", "PT.ValorAcrescimo", kObjTxt},
        {"ReqAcrescimo", "0", kPas},
        {"Viagem_Tipo", ViagemDaPassagem("Tipo"), kObjTxt},
        {"Viagem_Id", ViagemDaPassagem("Id"), kObjTxt},
        {"Plataforma", "VRK.Func_ViagemItemPlataforma(" + ViagemDaPassagem("Id") + ", SE.Id)", kObjTxt},
        {"MensagemBilheteIdoso", "IF(P.TipoBilh = '11', 'Bilhete de viagem de idoso', NULL)", kTodas},
        {"MensagemComparecerIdoso",
         "IF(P.TipoBilh = '11', 'Comparecer 30 minutos antes para embarque sob pena de perda do beneficio', NULL)",
         kTodas},
        {"ALP_Id", kAlpId, kObjTxt},
        {"ExisteComplemento",
         "IF(EXISTS(SELECT 1 FROM DaROD.MSGPA50Complemento X WHERE X.MSGPA50_Id = P.Id), 1, 0)", kObj},
        {"PassagemOriginalDataVenda", "''", kObjTxt},
        {"PassagemOriginalBilhete", "''", kObjTxt},
        {"PassagemOriginalFormaPagto", "''", kObjTxt},
        {"ALP_Numero", "(SELECT A.Numero FROM VRK.ALP A WHERE A.Id = " + kAlpId + ")", kObjTxt},
        {"ALP_IdosoParcial", "(SELECT A.Idoso FROM VRK.ALP A WHERE A.Id = " + kAlpId + ")", kObjTxt},
        {"NumeroPasse", "0", kPas},
        {"VencimentoPasse", "0", kPas},
    };
    return c;
}

// The ticket by its key, filled in the statement (a longer part is cut by LPAD).
std::string SqlPassagem(TForma forma) {
    // Composes the statement from the columns whose mask holds this layout, then adds only the
    // joins those columns need. The codes are bound as typed and filled by the database: company
    // "1" is sought as "00001" and ticket "123" as "0000000123".
    std::string sql = "SELECT ";
    bool primeira = true;
    for (const TColuna& c : Colunas()) {
        if (!(c.formas & Bit(forma))) continue;
        if (!primeira) sql += ", ";
        sql += c.sql + " AS " + c.nome;
        primeira = false;
    }
    // Outer joins keep the ticket row when a line, section or complement is not registered; the
    // related columns are then NULL. The joins may also multiply rows, which is why the statement
    // ends in ORDER BY and LIMIT 1.
    sql +=
        " FROM DaRod.MSGPA50 AS P "
        "LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
        "LEFT JOIN VRK.Linha ON Linha.Codigo = P.CodLin "
        "LEFT JOIN VRK.Seccionamento LO ON LO.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN VRK.Seccionamento LD ON LD.Id = Linha.SeccionamentoDestino_Id "
        "LEFT JOIN VRK.Seccionamento SO ON SO.Codigo = P.CodOrig "
        "LEFT JOIN VRK.Seccionamento SD ON SD.Codigo = P.CodDes ";
    // The free-pass record has no column that uses SE, SDe, SA or UA, so it goes without these
    // joins. SE also feeds the Plataforma function call.
    if (forma != TForma::Passe)
        sql +=
            "LEFT JOIN VRK.Seccionamento SE ON SE.Codigo = P.CodEmb "
            "LEFT JOIN VRK.Seccionamento SDe ON SDe.Codigo = P.Desemb "
            "LEFT JOIN VRK.Seccionamento SA ON SA.Codigo = P.CodAgExt "
            "LEFT JOIN VRK.Localidade LA ON LA.Id = SA.Localidade_Id LEFT JOIN VRK.Uf UA ON UA.Id = LA.Uf_Id ";
    // Must stay after the block above, because LE and LDe join through SE and SDe, which are
    // declared there.
    if (forma == TForma::Objeto)
        sql +=
            "LEFT JOIN VRK.Localidade LE ON LE.Id = SE.Localidade_Id LEFT JOIN VRK.Uf UE ON UE.Id = LE.Uf_Id "
            "LEFT JOIN VRK.Localidade LDe ON LDe.Id = SDe.Localidade_Id LEFT JOIN VRK.Uf UDe ON UDe.Id = LDe.Uf_Id ";
    // Pref gives the prefix of a line per vehicle category, preferring PrefixoANTT and falling
    // back to Prefixo when it is NULL. It is matched on both line and category, so a category
    // without a registered prefix leaves Linha_Prefixo and Categoria NULL. The passenger's
    // registration is reached by comparing the ticket's document with the CPF, so another kind of
    // document leaves the address and elderly columns NULL.
    sql +=
        "LEFT JOIN (SELECT L2.Codigo AS Linha_Codigo, IFNULL(PL.PrefixoANTT, PL.Prefixo) AS Prefixo, "
        "TV.CategoriaSAT, TV.Descricao_Reduzida FROM VRK.Linha L2 JOIN VRK.PrefixoLinha PL ON PL.Linha_Id = L2.Id "
        "JOIN VRK.VeiculoPoderConcedente VPC ON VPC.Id = PL.VeiculoPoderConcedente_Id "
        "JOIN VRK.TipoVeiculo TV ON TV.Id = VPC.TipoVeiculo_Id) AS Pref "
        "ON Pref.Linha_Codigo = P.CodLin AND Pref.CategoriaSAT = P.Categ "
        "LEFT JOIN VRK.PassagemTemp PT ON PT.A50cEmpresa = P.Codigo AND PT.A50cModelo = P.Modelo "
        "AND PT.A50cSerie = P.Serie AND PT.A50cBilhete = P.Bilhete "
        "LEFT JOIN VRK.Requisicao Req ON Req.Id = PT.Requisicao_Id "
        "LEFT JOIN VRK.Contrato Ct ON Ct.Id = Req.Contrato_Id "
        "LEFT JOIN VRK.Pessoa Cli ON Cli.Id = Ct.Pessoa_Id_Cliente "
        "LEFT JOIN VRK.PessoaFisica PF ON PF.CPF = P.NumDoc "
        "LEFT JOIN VRK.PessoaEndereco PE ON PE.Pessoa_Id = PF.Pessoa_Id "
        "LEFT JOIN VRK.LocalidadeLogradouro LL ON LL.Id = PE.LocalidadeLogradouro_Id "
        "LEFT JOIN VRK.Logradouro Lg ON Lg.Id = LL.Logradouro_Id "
        "LEFT JOIN VRK.Localidade LP ON LP.Id = PE.Localidade_Id "
        "LEFT JOIN VRK.Uf UP ON UP.Id = LP.Uf_Id "
        "LEFT JOIN VRK.Pessoa PCad ON PCad.Id = PF.Pessoa_Id "
        "LEFT JOIN VRK.PessoaIdoso PI ON PI.Pessoa_Id = PF.Pessoa_Id "
        "WHERE P.Codigo = LPAD(:Empresa, 5, '0') AND P.Modelo = LPAD(:Modelo, 10, ' ') "
        "AND P.Serie = LPAD(:Serie, 5, ' ') AND P.Bilhete = LPAD(:Bilhete, 10, '0') "
        "ORDER BY P.Id LIMIT 1";
    return sql;
}

// The product of a company, model and series (codes as passed, not filled).
const char* const kProduto =
    "JOIN VRK.Produto Pr ON Pr.Id = {P}.Produto_Id "
    "JOIN VRK.PessoaEmpresa PEm ON PEm.Pessoa_Id = Pr.Pessoa_Id_Empresa "
    "JOIN VRK.ProdutoImpresso PIm ON PIm.Produto_Id = Pr.Id "
    "JOIN VRK.ModeloImpresso MI ON MI.Id = PIm.ModeloImpresso_Id "
    "JOIN VRK.SerieImpresso SI ON SI.Id = PIm.SerieImpresso_Id "
    "WHERE PEm.Codigo = :Empresa AND MI.Codigo = :Modelo AND SI.Codigo = :Serie";
// Fills the placeholder with the alias whose Produto_Id starts the chain. The result ends inside
// an open WHERE, so the alias must already be declared before it and further conditions are
// appended with AND, as both callers do.
std::string Produto(const char* tabela) { return ReplaceAll(kProduto, "{P}", tabela); }

// Returns one row per printable field, with the form's height, width and LPP repeated on each row.
// The ticket number picks the form, since a product may have different forms for different number
// ranges. The order by line, column and Id is also the order in which field values are worked out,
// and some money fields read registers left by earlier ones, so changing it can change printed
// amounts.
std::string SqlFormulario() {
    return "SELECT FC.Id, FC.Formulario_Id, FC.Nome AS NomeCampo, FC.Superior, FC.Esquerda, FC.FonteTamanho, "
           "FC.FonteNegrito, FC.Imprimir, FC.Prefixo, FC.Sufixo, FC.FonteItalico, FC.FonteSublinhado, "
           "FC.FormatarValor, F.Altura, F.Largura, F.LPP FROM VRK.FormularioCampo FC "
           "JOIN VRK.Formulario F ON F.Id = FC.Formulario_Id "
           "JOIN VRK.ProdutoFormulario PFo ON PFo.Formulario_Id = F.Id " +
           Produto("PFo") +
           " AND FC.Imprimir = 1 AND :Numero BETWEEN PFo.NumeroInicial AND PFo.NumeroFinal "
           "ORDER BY FC.Superior, FC.Esquerda, FC.Id";
}

// Without the flag the rows come oldest first and the caller reads just the first one; with it the
// single newest row comes back. So the flag chooses between the first and the last printer
// registered for the terminal.
std::string SqlImpressora(bool maisRecente) {
    return "SELECT PImp.Impressora FROM VRK.ProdutoImpressora PImp " + Produto("PImp") +
           " AND PImp.SeccionamentoPDV_Id = :Terminal ORDER BY PImp.Id" + (maisRecente ? " DESC LIMIT 1" : "");
}

// Sets the three parameters named by the WHERE in kProduto. The values are bound exactly as
// received, unlike the ticket statement, which pads its own codes.
void ChaveProduto(Query& q, const std::string& e, const std::string& m, const std::string& s) {
    q.ParamByName("Empresa").SetAsString(e);
    q.ParamByName("Modelo").SetAsString(m);
    q.ParamByName("Serie").SetAsString(s);
}

// Looks only at the whole-day part of the value. A value of 0.75, a time with no date, has day
// part 0 and counts as zero just as NULL does, so this test does not suit columns that hold only a
// time.
bool DataZero(const platform::Field& f) {
    return f.IsNull() || std::floor(double(f.AsDateTime())) == 0.0;
}

std::string Maiusculo(const std::string& s) { return platform::UpperCase(s); }

// Strips punctuation before the CPF check: "123.456-7" gives "1234567". A text without digits
// gives an empty string.
std::string Digitos(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// Passes through double, so results of arithmetic may carry binary rounding. DinheiroObjeto
// therefore goes back to Currency before it compares two amounts.
long double Dinheiro(platform::Currency c) { return static_cast<long double>(c.ToDouble()); }

// ---- The engine ---------------------------------------------------------------------

class TMotorLayout {
public:
    // Only binds the queries to the write connection and opens nothing. The service is held by
    // reference and must outlive the engine. Use it in this order: set the caller's values, open
    // the form and the ticket, call EstadoDoBilhete, then ask for field values row by row and last
    // for the printer. Field values rest on the ticket record and on the state EstadoDoBilhete
    // leaves behind.
    TMotorLayout(TServicoImpressao& vendas, TForma forma, std::string empresa, std::string modelo, std::string serie,
                 std::string bilhete, int32_t terminal)
        : V(vendas),
          Forma(forma),
          Empresa(std::move(empresa)),
          Modelo(std::move(modelo)),
          Serie(std::move(serie)),
          Bilhete(std::move(bilhete)),
          Terminal(terminal),
          QFormulario(vendas.Gravacao()),
          QPassagem(vendas.Gravacao()),
          QPassagemComplemento(vendas.Gravacao()),
          QPassageiro(vendas.Gravacao()) {}

    // What the caller hands in.
    std::vector<std::string> TipoPagamento;
    // Read only by the object layout, where it adds "/R" to DescricaoSAT.
    bool Reimpressao = false;
    // Read only by the free-pass layout, for the form fields named Passe and VencimentoPasse. They
    // stay empty when the pass query finds no row.
    std::string NumeroPasse, VencimentoPasse;

    std::string Chave() const { return Empresa + "/" + Modelo + "/" + Serie + "/" + Bilhete; }

    // Splits the two tax texts into the parts that the tax fields print later; the closing text
    // differs in the text layout. It needs no open query, but must run before the fields are
    // worked out. The free-pass layout skips it because TextoPasse reads none of these parts.
    void Tributos(const std::string& pICMS, const std::string& pOutros) {
        T = TextosTributos(pICMS, pOutros, Forma == TForma::Texto ? " );" : " )");
    }

    // Raises when no row comes back, which happens when the product is not registered, when the
    // number falls outside its form ranges, or when the form has no field marked Imprimir. The
    // object layout catches this in its entry point; the older layouts let it reach their caller.
    void AbrirFormulario() {
        QFormulario.SetSQL(SqlFormulario());
        ChaveProduto(QFormulario, Empresa, Modelo, Serie);
        QFormulario.ParamByName("Numero").SetAsString(Bilhete);
        QFormulario.Open();
        if (QFormulario.IsEmpty()) throw platform::Exception("Formulário não disponivel para esse modelo e série.");
    }
    // Opens the single ticket row that the rest of the engine reads through Col, so it must come
    // before EstadoDoBilhete. No padding is done here because the statement itself fills the four
    // codes.
    void AbrirPassagem() {
        QPassagem.SetSQL(SqlPassagem(Forma));
        QPassagem.ParamByName("Empresa").SetAsString(Empresa);
        QPassagem.ParamByName("Modelo").SetAsString(Modelo);
        QPassagem.ParamByName("Serie").SetAsString(Serie);
        QPassagem.ParamByName("Bilhete").SetAsString(Bilhete);
        QPassagem.Open();
        if (QPassagem.IsEmpty()) throw platform::Exception("Bilhete não encontrado.");
        // Kept as text because the rules compare two-character codes: "02" matches, "2" would not.
        TipoBilh = Col("TipoBilh").AsString();
    }

    // The ticket-wide texts and flags, in the order the layout works them out.
    void EstadoDoBilhete() {
        // Both lookups belong to the object layout, as Passagem_Id, Embarque_UF and Desembarque_UF
        // exist only in its record and Col would raise in the others. The flag needs a state line
        // of Rondônia and boarding and landing in the same state; it later decides the tax base
        // reduction and two printed notes.
        if (Forma == TForma::Objeto) {
            PassagemOriginal();
            const std::string linha = Col("Linha_Codigo").AsString();
            Rondonia = V.Precificacao().UF.VerificarSeLinhaEstadualRondonia(linha) &&
                       Maiusculo(Col("Embarque_UF").AsString()) == Maiusculo(Col("Desembarque_UF").AsString());
        }
        // Also opens the complement for the object layout, so it must run before the first money
        // or tax field is worked out.
        if (Forma != TForma::Passe) DocumentoDoPassageiro();
        // The free-pass record carries neither Viagem_Tipo nor the ALP columns, so it cannot go
        // through LinhaLegalETitulo and builds a shorter text here. TipLin "2" with ticket type
        // "11" gives "EST-Idoso Lei 1307"; another TipLin gives "FED-Idoso Lei 10.741".
        if (Forma == TForma::Passe) {
            LinhaLegal = Col("TipLin").AsString() == "2" ? "EST" : "FED";
            if (TipoBilh == "13") LinhaLegal += "-Excesso de bagagem";
            if (TipoBilh == "11")
                LinhaLegal += Maiusculo(LinhaLegal).find("EST") != std::string::npos ? "-Idoso Lei 1307"
                                                                                     : "-Idoso Lei 10.741";
        } else {
            // Has to precede the discount marks: it assigns LinhaLegal from scratch, while the
            // marks append to it.
            LinhaLegalETitulo();
        }
        if (Forma == TForma::Objeto) {
            MarcasDeDescontoGuardadas();
            // Comes after LinhaLegalETitulo so that the title of a promotional ticket type
            // replaces the one chosen there.
            if (V.TipoBilheteAcaoPromocional(TipoBilh)) Titulo = V.MensagemDeImpressaoAcaoPromocional(TipoBilh);
        } else {
            MarcasDeDescontoDiretas();
        }
    }

    // The text of one form field; nothing when the field is left out of the layout.
    // Raises when the field cannot be worked out (the caller decides what that costs).
    std::optional<std::string> ValorCampo(const std::string& nome, bool dinheiro) {
        // The money flag selects the rule set before the name does. In the older layouts a money
        // field skips the name rules and prints its column directly, raising when the record has
        // no such column. An empty optional drops the field from the object layout, while
        // LayoutTexto turns it into a record with empty text.
        if (Forma == TForma::Objeto) return dinheiro ? DinheiroObjeto(nome) : TextoObjeto(nome);
        if (dinheiro) return TextoDinheiro(Coluna(nome));
        return Forma == TForma::Texto ? TextoAntigo(nome) : TextoPasse(nome);
    }

    // Reads the first row of the terminal's printers for this product. With none, the caller
    // chooses between an error and an empty name: the older layouts demand a printer, the object
    // layout accepts going without.
    std::string Impressora(bool maisRecente, bool obrigatoria) {
        Query q(V.Gravacao());
        q.SetSQL(SqlImpressora(maisRecente));
        ChaveProduto(q, Empresa, Modelo, Serie);
        q.ParamByName("Terminal").SetAsInteger(Terminal);
        q.Open();
        if (q.IsEmpty()) {
            if (obrigatoria) throw platform::Exception("Impressora não cadastrada ou indisponível.");
            return {};
        }
        return q.Fields(0).AsString();
    }

    TServicoImpressao& V;
    TForma Forma;
    std::string Empresa, Modelo, Serie, Bilhete;
    int32_t Terminal;
    // QPassagem holds the one ticket row. QPassagemComplemento is opened only for an object layout
    // whose ticket has a complement, and QPassageiro only when a passenger is looked up, so code
    // that reads them must first know that they were opened.
    Query QFormulario, QPassagem, QPassagemComplemento, QPassageiro;

private:
    // The ticket record's column of exactly that name (letter case counts).
    platform::Field* Achar(const std::string& nome) const {
        // Walks the record's fields and returns a borrowed pointer, or null when the name is
        // absent. TextoObjeto uses the null to leave out an unknown field, whereas Coluna turns it
        // into an exception.
        for (const auto& f : QPassagem.FieldList())
            if (f->Name() == nome) return f.get();
        return nullptr;
    }
    // Raising on an unknown name lets the caller's per-field guard log the name and go on, instead
    // of a blank being printed in its place.
    platform::Field& Coluna(const std::string& nome) const {
        platform::Field* f = Achar(nome);
        if (!f) throw platform::Exception("Field '" + nome + "' not found");
        return *f;
    }
    platform::Field& Col(const char* nome) const { return Coluna(nome); }
    static std::string TextoDinheiro(const platform::Field& f) { return FormatMoney(Dinheiro(f.AsCurrency())); }
    long double ValorCol(const char* nome) const { return Dinheiro(Col(nome).AsCurrency()); }
    // The layout test comes first on purpose: ExisteComplemento is selected only for the object
    // layout, and Col would raise in the other two.
    bool TemComplemento() const { return Forma == TForma::Objeto && Col("ExisteComplemento").AsInteger() == 1; }
    // Gives 0 while the complement has not been opened or has no row, so the fare rules can ask
    // for its amounts without testing first.
    long double Comp(const char* nome) const {
        if (!ComplementoLido || QPassagemComplemento.IsEmpty()) return 0;
        return Dinheiro(QPassagemComplemento.FieldByName(nome).AsCurrency());
    }

    // Runs the procedure, then reads its result from a table that bears the same name; the two
    // steps must stay in this order and on one connection. When the table is empty the three
    // original-ticket texts remain empty and print as blanks.
    void PassagemOriginal() {
        Query q(V.Gravacao());
        q.SetSQL("CALL VRK.Proc_ConsPassagemOriginal(:Passagem_Id)");
        q.ParamByName("Passagem_Id").SetAsInteger(Col("Passagem_Id").AsInteger());
        q.ExecSQL();
        q.SetSQL("SELECT Id, Venda, CAST(Codigo AS UNSIGNED) AS Codigo, Modelo, Serie, Bilhete, FormaPagamento "
                 "FROM Proc_ConsPassagemOriginal");
        q.Open();
        if (q.IsEmpty()) return;
        // The query casts Codigo to a number, which drops the fill zeros: company "00012" starts
        // the key as "12/". Model, series and number are joined exactly as stored.
        OriginalBilhete = q.FieldByName("Codigo").AsString() + "/" + q.FieldByName("Modelo").AsString() + "/" +
                          q.FieldByName("Serie").AsString() + "/" + q.FieldByName("Bilhete").AsString();
        // A missing sale date leaves the text empty rather than formatting a NULL as a date.
        if (!q.FieldByName("Venda").IsNull())
            OriginalDataVenda = platform::FormatDateTime("dd/mm/yyyy", q.FieldByName("Venda").AsDateTime());
        OriginalFormaPagto = q.FieldByName("FormaPagamento").AsString();
    }

    // Decides what the document, issuer and CPF fields print. It starts from what the ticket
    // itself holds and replaces that with registration data: in the text layout when the document
    // is a valid CPF, in the object layout when the complement names a person.
    void DocumentoDoPassageiro() {
        CPF.clear();
        Documento = Col("DocumentoPassageiro").AsString();
        Orgao = Col("OrgaoExpedidor").AsString();
        if (Forma == TForma::Texto) {
            // When the document is not a valid CPF, the ticket's document and issuer stay as they
            // are and the CPF field remains empty.
            if (!ValidarCPF(Digitos(Documento))) return;
            // The document moves to the CPF field, so it does not print twice. If no person is
            // found under that number, the CPF prints as typed on the ticket and the document
            // field is empty; if one is found, the registered CPF and RG take the two places.
            CPF = Documento;
            Documento.clear();
            Orgao.clear();
            QPassageiro.SetSQL(
                "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.Telefone1 AS Telefone, PessoaFisica.CPF, PessoaFisica.RG "
                "FROM VRK.PessoaFisica JOIN VRK.Pessoa ON Pessoa.Id = PessoaFisica.Pessoa_Id "
                "WHERE PessoaFisica.CPF = :CPF ORDER BY PessoaFisica.Id LIMIT 1");
            QPassageiro.ParamByName("CPF").SetAsString(CPF);
            QPassageiro.Open();
            if (!QPassageiro.IsEmpty()) {
                CPF = QPassageiro.FieldByName("CPF").AsString();
                Documento = QPassageiro.FieldByName("RG").AsString();
            }
            return;
        }
        // Without a complement the object layout keeps the ticket's own document and issuer and
        // leaves the CPF empty.
        if (!TemComplemento()) return;
        // The two fares come back with the intermediation and service fees already added, in line
        // with the object layout's ValorTarifa column: a real fare of 100 with fees of 5 and 3
        // reads 108. The fees are guarded against NULL but the fares are not, so a NULL fare stays
        // NULL.
        QPassagemComplemento.SetSQL(
            "SELECT TarifaTipo, "
            "TarifaReal + IFNULL(IntermediacaoValor, 0) + IFNULL(TaxaServicoValor, 0) AS TarifaReal, "
            "TarifaPromocional + IFNULL(IntermediacaoValor, 0) + IFNULL(TaxaServicoValor, 0) AS TarifaPromocional, "
            "DescontoValor, DescontoPercentagem, DescontoMsgPassagem, DescontoBeneficio, ValorTotalPago, "
            "ICMSValor, ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, Pessoa_Id "
            "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1");
        QPassagemComplemento.ParamByName("Id").SetAsInteger(Col("Passagem_Id").AsInteger());
        QPassagemComplemento.Open();
        // Set only once the query is open, because Comp and TarifaDosTributos take it as leave to
        // read the complement.
        ComplementoLido = true;
        // A complement without a person changes nothing about the document. Once a person is
        // named, the ticket's document is dropped, and if that person has no registration row the
        // document and issuer print blank.
        if (QPassagemComplemento.IsEmpty() || QPassagemComplemento.FieldByName("Pessoa_Id").IsNull()) return;
        Documento.clear();
        Orgao.clear();
        QPassageiro.SetSQL(
            "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.Telefone1 AS Telefone, PessoaFisica.CPF, PessoaFisica.RG "
            "FROM VRK.PessoaFisica JOIN VRK.Pessoa ON Pessoa.Id = PessoaFisica.Pessoa_Id "
            "WHERE PessoaFisica.Pessoa_Id = :Pessoa ORDER BY PessoaFisica.Id LIMIT 1");
        QPassageiro.ParamByName("Pessoa").SetAsInteger(QPassagemComplemento.FieldByName("Pessoa_Id").AsInteger());
        QPassageiro.Open();
        if (QPassageiro.IsEmpty()) return;
        CPF = QPassageiro.FieldByName("CPF").AsString();
        Documento = QPassageiro.FieldByName("RG").AsString();
        // The registration query brings no issuer, so the ticket's own issuer is put back, but
        // only when the person was found.
        Orgao = Col("OrgaoExpedidor").AsString();
    }

    // Sets the starting legal text and title, then adjusts them by ticket type. Branches that use
    // += keep the "EST-" or "FED-" prefix, while those that assign replace it altogether. A type
    // that matches no branch, such as "22" in the text layout, keeps the bare prefix and the
    // default title.
    void LinhaLegalETitulo() {
        const bool antigo = Forma == TForma::Texto;
        LinhaLegal = Col("TipLin").AsString() == "2" ? "EST-" : "FED-";
        Titulo = "Bilhete de embarque";
        const std::string tipoViagem = Col("Viagem_Tipo").AsString();
        // NULL means that no confirmed trip matched the ticket, and it is treated like a trip
        // whose type is not "Normal". Otherwise Extra stays empty and TipoExtra keeps its default
        // "NAO".
        if (Col("Viagem_Tipo").IsNull() || tipoViagem != "Normal") {
            Extra = "Extra";
            TipoExtra = "SIM";
        }
        const long double tarifa = ValorCol("ValorTarifa");
        const std::string& t = TipoBilh;
        const char* gratuidade = "BILHETE DE EMBARQUE GRATUIDADE";
        // With TipLin "2", a coupon flag and requisition number 123 the text becomes "EST-Req /
        // 123"; without the flag it stops at "EST-Req ".
        if (t == "02") {
            LinhaLegal += "Req ";
            if (Col("CupomDesctoUnico").AsInteger() != 0) LinhaLegal += "/ " + Col("NumeroRequisicao").AsString();
        } else if (t == "03") {
            LinhaLegal += "Alp " + Col("ALP_Numero").AsString();
        } else if (t == "05") {
            LinhaLegal = "PASSE LIVRE";
            Titulo = gratuidade;
            VendaProibida = antigo ? "Autorização de Viagem - Passe Livre" : "VENDA PROIBIDA";
        } else if (t == "06") {
            LinhaLegal = "PASSE - Lei 8899";
            if (!antigo) Titulo = gratuidade;
        } else if (t == "22" && !antigo) {
            LinhaLegal = "PASSE - Lei 8899";
            Titulo = "BILHETE DE EMBARQUE PASSE DEFICIENTE PARCIAL";
        } else if (t == "11" && (antigo || Col("Tipo").AsString() != "5")) {
            // The comparison works because LinhaLegal still holds only its prefix here; adding
            // text before this point would send state tickets to the federal law. In the object
            // layout a ticket whose Tipo is "5" skips this branch and keeps the default title.
            LinhaLegal += platform::SameText(LinhaLegal, "EST-") ? "Idoso Lei 1307" : "Idoso Lei 10.741";
            Titulo = "BILHETE DE VIAGEM DO IDOSO";
            // Marks a ticket of a gratuity type that was nevertheless charged. The money rules
            // then stop using the promotional fare for it and show the charged fare in
            // ValorPromocional.
            if (!antigo && tarifa != 0) GratuidadeCobrada = true;
            if (antigo) VendaProibida = "Bilhete de Viagem do Idoso";
        } else if (t == "08") {
            LinhaLegal = "CRIANCA Lei 2521";
            Titulo = "GRATUIDADE DE CRIANÇA";
            if (antigo) VendaProibida = "Gratuidade de Criança";
        } else if (t == "09") {
            LinhaLegal = "PASSE DEC. 4552";
            Titulo = gratuidade;
            if (antigo) VendaProibida = "Passe Livre Auditores e Agentes do Trabalho";
        } else if (t == "10") {
            LinhaLegal = "Lei 12.852";
            Titulo = "BILHETE DE VIAGEM DO JOVEM";
            if (!antigo && tarifa != 0) GratuidadeCobrada = true;
        } else if (t == "12") {
            LinhaLegal += "Televenda " + Col("ALP_Numero").AsString();
            if (Col("ALP_IdosoParcial").AsInteger() == 1) LinhaLegal += " Idoso";
        } else if (t == "13") {
            LinhaLegal += "Excesso de bagagem";
        } else if (t == "15") {
            LinhaLegal += "Voucher PD" + Col("ALP_Id").AsString() + " PASS WEB";
            VendaProibida = "VENDA PROIBIDA BALCAO";
        } else if (t == "16") {
            if (Col("AgenciaEmitenteUF").AsString() == "RO") LinhaLegal += "Lei 2078";
            Titulo = "TRANSPORTE MILITAR GRATUITO";
        } else if (t == "18" && !antigo) {
            if (Col("AgenciaEmitenteUF").AsString() == "RO") LinhaLegal += "Lei 3948";
            Titulo = "BILHETE DE VIAGEM DO ESTUDANTE";
            // Set whatever the fare, unlike types "10" and "11", where it depends on a fare other
            // than zero.
            GratuidadeCobrada = true;
        }
    }

    // Gathers the ticket's data into one search that serves both discount rules; the results are
    // read back from its Efetivo and Limite parts after the two BuscarRegra calls.
    TDescontoBusca BuscaDeDesconto() {
        // Turns NULL and zero dates into the unset value, so the search does not mistake them for
        // a real day.
        auto semZero = [](const platform::Field& f) {
            return DataZero(f) ? platform::TDateTime::Unset() : f.AsDateTime();
        };
        TDescontoBusca b;
        b.Tipos = "dtEfetivo,dtLimite";
        b.Linha_Codigo = Col("Linha_Codigo").AsString();
        b.DataSaida = semZero(Col("DataSaida"));
        // Tested for NULL only, not through semZero: a time of day has day part 0 and would be
        // thrown away as a zero date.
        b.HoraSaida = Col("HoraSaida").IsNull() ? platform::TDateTime::Unset() : Col("HoraSaida").AsDateTime();
        b.Horario_Sentido = Col("Sentido").AsString();
        const platform::Field& viagem = Col("DataViagem");
        // The travel date stands in for the sale date when the service says that validity follows
        // the date of travel. The NULL test comes first so that the service is asked only about an
        // existing date.
        b.DataVenda = !viagem.IsNull() && V.VendaPorDataViagemVigencia(viagem.AsDateTime()) ? viagem.AsDateTime()
                                                                                             : Col("DataVenda").AsDateTime();
        b.DataViagem = semZero(viagem);
        b.Origem_Codigo = Col("Origem_Codigo").AsString();
        b.Destino_Codigo = Col("Destino_Codigo").AsString();
        b.Embarque_Codigo = Col("Embarque_Codigo").AsString();
        b.Desembarque_Codigo = Col("Desembarque_Codigo").AsString();
        b.Agencia_Codigo = Col("CodigoAgencia").AsString();
        b.Funcionario_Id = V.SMPessoa()->Funcionario_Id(Col("CodigoOperador").AsString());
        b.TipoVeiculo_Id = V.Precificacao().Linha.TipoVeiculo_Id(Col("Categ").AsString());
        return b;
    }

    // Tells whether the ticket counts as free. Types "10" and "11" count only with a zero fare, so
    // type "10" with a fare of 30,00 is not a gratuity here; the other listed types count whatever
    // their fare.
    bool CasoGratuidade() const {
        const std::string& t = TipoBilh;
        if (t == "11" || t == "10") return ValorCol("ValorTarifa") == 0;
        return t == "17" || t == "06" || t == "16" || t == "08" || t == "09";
    }

    // The rule marks of the current layout: guarded, so a failing discount look-up keeps
    // the layout and the marks made before it.
    void MarcasDeDescontoGuardadas() {
        // Only the discount marks are at stake here: a failure is logged and the layout goes on.
        // Since LinhaLegal and the flags are changed step by step, those set before the exception
        // remain in force.
        try {
            TDescontoRegra desconto = V.Precificacao().Desconto;
            VelumarServidor->InserirLog("*** Criou SMDesconto");
            // Tickets with a complement skip the rule search, because their discount message is
            // taken from the complement when the Tipo field is worked out.
            if (!TemComplemento()) {
                TDescontoBusca b = BuscaDeDesconto();
                VelumarServidor->InserirLog("*** Desconto Busca");
                TKaDescontoRegra regra;
                desconto.BuscarRegra("Efetivo", regra, b);
                desconto.BuscarRegra("Limite", regra, b);
                VelumarServidor->InserirLog("*** Buscou descontos...");
                if (b.Efetivo.Percentagem > platform::Currency()) {
                    // An effective discount of another fare type adds no mark, and it also keeps
                    // the limit rule from being considered, since that is tried only when the
                    // effective percentage is not above zero.
                    if (b.Efetivo.TipoTarifa == "Líquida") {
                        DescontoLiquido = true;
                        // A type "11" ticket gets the flag but not the message, so its legal text
                        // still ends with the law of the elderly.
                        if (TipoBilh != "11") LinhaLegal += "-" + b.Efetivo.MsgPassagem;
                    }
                } else if (b.Limite.Percentagem > platform::Currency()) {
                    LinhaLegal += "-" + b.Limite.MsgPassagem;
                }
            }
            // Gratuities carry no promotional fare: their fare fields print 0,00 anyway.
            if (!CasoGratuidade() &&
                desconto.LinhaDescontoRecurso(Col("Linha_Codigo").AsString(), Col("Origem_Codigo").AsString(),
                                              Col("Destino_Codigo").AsString(), Col("Embarque_Codigo").AsString(),
                                              Col("Desembarque_Codigo").AsString(), true)) {
                Promocional = true;
                LinhaLegal += "-TARIFA PROMOCIONAL";
            }
        } catch (const std::exception& e) {
            VelumarServidor->InserirLog("Erro no SMDesconto " + platform::MessageOf(e) + platform::ClassNameOf(e));
        }
    }

    // The older layouts: both rules for every ticket, unguarded.
    void MarcasDeDescontoDiretas() {
        // Differs from the guarded version in that no net-fare test is made and neither
        // DescontoLiquido nor Promocional is set. An exception here ends the layout and reaches
        // the caller.
        TDescontoRegra desconto = V.Precificacao().Desconto;
        TDescontoBusca b = BuscaDeDesconto();
        TKaDescontoRegra regra;
        desconto.BuscarRegra("Efetivo", regra, b);
        desconto.BuscarRegra("Limite", regra, b);
        if (b.Efetivo.Percentagem > platform::Currency()) LinhaLegal += "-" + b.Efetivo.MsgPassagem;
        else if (b.Limite.Percentagem > platform::Currency()) LinhaLegal += "-" + b.Limite.MsgPassagem;
    }

    // ---- Field rules of the current layout ----

    long double DescontoLiquidoDaPassagem() const {
        // Returns the net discount recorded for the ticket, or 0 when there is none. The codes are
        // cut and padded here to the widths that the ticket statement obtains with LPAD, so both
        // look for the same key: ticket "123" becomes "0000000123".
        Query q(V.Gravacao());
        q.SetSQL(
            "SELECT DL.ValorDesconto FROM DaROD.DescontoLiquido DL JOIN DaROD.MSGPA50 P ON P.Id = DL.MSGPA50_Id "
            "WHERE P.Codigo = :Empresa AND P.Modelo = :Modelo AND P.Serie = :Serie AND P.Bilhete = :Bilhete "
            "ORDER BY DL.Id LIMIT 1");
        q.ParamByName("Empresa").SetAsString(Empresa);
        q.ParamByName("Modelo").SetAsString(PadLeft(Modelo.substr(0, 10), 10));
        q.ParamByName("Serie").SetAsString(PadLeft(Serie.substr(0, 5), 5));
        q.ParamByName("Bilhete").SetAsString(PadLeft(Bilhete.substr(0, 10), 10, U'0'));
        q.Open();
        return q.IsEmpty() ? 0 : Dinheiro(q.Fields(0).AsCurrency());
    }

    // Returns a percentage, so 12 stands for 12% and the caller divides by 100. The rate is that
    // of the state of the boarding section; a missing section, state or rate gives 0. This lookup
    // uses the read connection.
    long double AliquotaICMSEmbarque() const {
        Query q(V.Leitura());
        q.SetSQL("SELECT IFNULL(Uf.ICMSSaida, 0) FROM VRK.Seccionamento S "
                 "LEFT JOIN VRK.Localidade L ON L.Id = S.Localidade_Id LEFT JOIN VRK.Uf ON Uf.Id = L.Uf_Id "
                 "WHERE S.Codigo = :Codigo ORDER BY S.Id LIMIT 1");
        q.ParamByName("Codigo").SetAsString(Col("Embarque_Codigo").AsString());
        q.Open();
        return q.IsEmpty() ? 0 : Dinheiro(q.Fields(0).AsCurrency());
    }

    // Last step of the fare fields of a ticket with a complement. For a gratuity it discards the
    // computed text, prints zero and clears RegTarifa too, so a later field that reads the
    // register also sees zero.
    std::string Gratuidade(std::string texto) {
        if (!CasoGratuidade()) return texto;
        RegTarifa = 0;
        return FormatMoney(0);
    }

    // Works out the money fields of the object layout. ValorTarifa fills RegTarifa and RegCheia,
    // and ValorPromocional reads them afterwards, so the result of the second depends on the first
    // having come earlier in form order. Tickets with a complement follow the first half; the rest
    // use the ticket's own columns, adjusted only for a net discount.
    std::optional<std::string> DinheiroObjeto(const std::string& nome) {
        const long double vt = ValorCol("ValorTarifa");
        // A gratuity that was charged is kept out of the promotional rules even when the line has
        // a promotion.
        const bool promo = Promocional && !GratuidadeCobrada;
        if (TemComplemento()) {
            const long double real = Comp("TarifaReal"), tp = Comp("TarifaPromocional");
            if (nome == "ValorTarifa") {
                std::string texto;
                // A charged youth or elderly ticket prints the fare on the ticket itself, not the
                // real fare of the complement.
                if ((TipoBilh == "11" || TipoBilh == "10") && vt != 0) {
                    RegTarifa = vt;
                    texto = FormatMoney(vt);
                } else {
                    RegTarifa = real;
                    texto = FormatMoney(real);
                    // The promotional fare replaces the real one; when the complement holds none,
                    // the ticket's fare is used.
                    if (promo) {
                        RegTarifa = tp == 0 ? vt : tp;
                        texto = FormatMoney(RegTarifa);
                    }
                    // With no promotional fare, the printed fare is the one before the net
                    // discount. A ticket fare of 80 with a recorded discount of 20 prints 100 here
                    // and leaves 80 in RegTarifa, which ValorPromocional then prints. Without a
                    // recorded discount the real fare is printed.
                    if (tp == 0 && TipoBilh != "11") {
                        RegCheia = DescontoLiquidoDaPassagem();
                        if (RegCheia > 0) {
                            RegTarifa = vt;
                            RegCheia += vt;
                            texto = FormatMoney(RegCheia);
                        } else {
                            RegTarifa = real;
                            texto = FormatMoney(real);
                        }
                    }
                }
                return Gratuidade(texto);
            }
            if (nome == "ValorTotal") {
                std::string texto;
                // A promotional total is summed again from its parts because the ValorTotal column
                // is built on the ticket's fare. A promotional fare of 60 with 2 of insurance, 3
                // of toll and 5 of other charges prints 70.
                if (promo)
                    texto = FormatMoney((tp == 0 ? vt : tp) + ValorCol("ValorSeguro") + ValorCol("ValorPedagio") +
                                        ValorCol("ValorOutros"));
                else
                    texto = FormatMoney(ValorCol("ValorTotal"));
                return Gratuidade(texto);
            }
            if (nome == "ValorPromocional") {
                std::string texto = FormatMoney(GratuidadeCobrada ? vt : tp);
                // Without a promotional fare in the complement, the field falls back on what
                // ValorTarifa left in the registers: the fare after the net discount, or a
                // promotional fare that differs from the real one.
                if (tp == 0) {
                    if (RegCheia > 0 && TipoBilh != "11") texto = FormatMoney(RegTarifa);
                    // Both amounts are converted to Currency before the comparison, so binary
                    // rounding does not pass for a difference in fare.
                    if (promo && platform::Currency::FromDouble(double(RegTarifa)) !=
                                     platform::Currency::FromDouble(double(real)))
                        texto = FormatMoney(RegTarifa);
                }
                return Gratuidade(texto);
            }
            // The remaining money fields of a gratuity still print their own column; only the fare
            // register is cleared.
            if (CasoGratuidade()) RegTarifa = 0;
            return TextoDinheiro(Coluna(nome));
        }
        // Net discount on a ticket without a complement: a fare of 80 and a discount of 20 print
        // 100 as ValorTarifa and 80 as ValorPromocional. A type "11" ticket prints its own fare
        // and a promotional value of 0. Other money names fall through to their column.
        if (DescontoLiquido) {
            if (nome == "ValorTarifa") {
                RegTarifa = vt;
                std::string texto = FormatMoney(vt);
                if (TipoBilh != "11") {
                    RegCheia = DescontoLiquidoDaPassagem() + RegTarifa;
                    texto = FormatMoney(RegCheia);
                }
                return texto;
            }
            if (nome == "ValorPromocional") return FormatMoney(TipoBilh != "11" ? RegTarifa : 0);
        }
        return TextoDinheiro(Coluna(nome));
    }

    // Looks for the line code as plain text inside the parameter, ignoring letter case. A match
    // suppresses the fields that identify the line.
    bool LinhaListada() const {
        const std::string lista = Maiusculo(TParametro().AsString("LinhaNaoImprimePrefixo"));
        return lista.find(Maiusculo(Col("Linha_Codigo").AsString())) != std::string::npos;
    }

    // The fare the tax rules of a web ticket start from.
    void TarifaDosTributos() {
        // Changes RegTarifa as a side effect. The ICMS and Outros rules call it for all ticket
        // types, so a money field that follows them in form order finds this fare in the register,
        // not the one ValorTarifa left.
        RegTarifa = ComplementoLido && !QPassagemComplemento.IsEmpty() ? Comp("TarifaReal") : ValorCol("ValorTarifa");
    }

    // Names with a rule of their own are tested first and the plain column comes last. The order
    // matters because several such names also exist in the record as constant placeholders, and
    // reaching the column first would print those instead.
    std::optional<std::string> TextoObjeto(const std::string& nome) {
        if (Reimpressao && nome == "DescricaoSAT") return Col("DescricaoSAT").AsString() + "/R";
        if (nome == "Tipo") {
            // Adds the complement's discount message to the legal text, unless the promotional
            // mark is already there.
            if (TemComplemento() && !QPassagemComplemento.IsEmpty() &&
                !QPassagemComplemento.FieldByName("DescontoMsgPassagem").IsNull() && !Promocional)
                LinhaLegal += "-" + QPassagemComplemento.FieldByName("DescontoMsgPassagem").AsString();
            return LinhaLegal;
        }
        if (nome == "HorarioEmTransito") return Col("HorarioEmTransito").AsString();
        if (nome == "DocumentoPassageiro") return Documento;
        if (nome == "OrgaoExpedidor") return Orgao;
        if (nome == "CPFPassageiro") return CPF;
        // A NULL or zero date fails this test and goes on to the plain column text at the end.
        if ((nome == "DataViagem" || nome == "DataEmissao") && !DataZero(Coluna(nome)))
            return platform::FormatDateTime("dd/mm/yy", Coluna(nome).AsDateTime());
        if (nome == "Extra") return Extra;
        if (nome == "TipoExtra") return TipoExtra;
        if (nome == "BilheteDeEmbarque") return Titulo;
        // Asks the service for the clock of the issuing agency's section, where the older layouts
        // print the current time of the machine they run on.
        if (nome == "EmissaoHora")
            return platform::FormatDateTime(
                "hh:nn:ss", V.DataHoraSeccionamento(V.SeccionamentoId(Col("CodigoAgencia").AsString())));
        // For a listed line the code becomes an item with empty text, which still carries its
        // position, prefix and suffix. The description, initial time and line prefix give no value
        // at all, so no item is created for them.
        if (nome == "Linha_Codigo" && LinhaListada()) return std::string();
        if ((nome == "Linha_Descricao" || nome == "HorarioInicial" || nome == "Linha_Prefixo") && LinhaListada())
            return std::nullopt;
        // Without a payment from the caller, a type "15" ticket prints the web and telesales text
        // and the others "Dinheiro".
        if (nome == "TipoPagamento") {
            if (!TipoPagamento.empty()) return TipoPagamento[0];
            return platform::SameText(TipoBilh, "15") ? std::string(TServicoImpressao::kPagamentoWebTelevenda)
                                                      : std::string("Dinheiro");
        }
        // With fewer payments than fields, these names go on to their column, which is an empty
        // text.
        if (nome == "TipoPagamento1" && TipoPagamento.size() > 1) return TipoPagamento[1];
        if (nome == "TipoPagamento2" && TipoPagamento.size() > 2) return TipoPagamento[2];
        if (nome == "TipoPagamento3") {
            // A fourth payment takes the place of the Rondônia note, as both share this field.
            if (TipoPagamento.size() > 3) return TipoPagamento[3];
            return Rondonia ? std::string("Red.Base Cálc.conf.Anexo II") : std::string();
        }
        // The object record has no column of this name, so outside Rondônia the field is left out.
        if (nome == "TipoPagamento4")
            return Rondonia ? std::optional<std::string>("(Pte 2,Item 22 do RICMS/RO)") : std::nullopt;
        if (nome == "VendaProibida") return VendaProibida;
        if (nome == "ICMS") {
            // The text received from the caller is the default. A type "15" ticket has its tax
            // computed, and for other types an ICMSValor recorded in the complement takes
            // precedence over the default.
            std::string texto = T.ICMS;
            TarifaDosTributos();
            if (TipoBilh == "15") {
                const long double r = AliquotaICMSEmbarque();
                // The parameter is the percentage of the base that remains taxable. A fare of 100
                // at 12% gives 12,00; inside Rondônia with the parameter at 80 it gives 100 * 0,80
                // * 0,12 = 9,60.
                const long double valor =
                    Rondonia ? RegTarifa * (Dinheiro(TParametro().AsCurrency("ReducaoBaseCalculoRO")) / 100) * (r / 100)
                             : RegTarifa * r / 100;
                texto = "ICMS ( " + FormatPercent(r) + " ) " + " Vlr ( " + FormatMoney(valor) + " )";
            } else if (TemComplemento() && !QPassagemComplemento.IsEmpty() &&
                       !QPassagemComplemento.FieldByName("ICMSValor").IsNull()) {
                texto = "ICMS ( " + FormatPercent(Comp("ICMSPercentagem")) + " ) " + " Vlr ( " +
                        FormatMoney(Comp("ICMSValor")) + " )";
            }
            return texto;
        }
        if (nome == "Outros") {
            // Follows the same precedence as ICMS, with a single percentage taken from a
            // parameter: at 5, a fare of 100 gives 5,00.
            std::string texto = T.Outros;
            TarifaDosTributos();
            if (TipoBilh == "15") {
                texto = "Outros Vlr ( " +
                        FormatMoney(Dinheiro(TParametro().AsCurrency("OutrosTributos")) / 100 * RegTarifa) + " )";
            } else if (TemComplemento() && !QPassagemComplemento.IsEmpty() &&
                       !QPassagemComplemento.FieldByName("OutrosTributosValor").IsNull()) {
                texto = "Outros Vlr ( " + FormatMoney(Comp("OutrosTributosValor")) + " )";
            }
            return texto;
        }
        if (auto t = TributoOuAcrescimo(nome)) return t;
        // These three must be answered before the column lookup, since the record carries empty
        // constants under the same names.
        if (nome == "PassagemOriginalDataVenda") return OriginalDataVenda;
        if (nome == "PassagemOriginalBilhete") return OriginalBilhete;
        if (nome == "PassagemOriginalFormaPagto") return OriginalFormaPagto;
        // A name unknown to the record leaves the field out without a log line, whereas in the
        // older layouts it raises.
        if (platform::Field* f = Achar(nome)) return f->AsString();
        return std::nullopt;
    }

    // Shared by the object and text layouts. An empty result means only that the name has no rule
    // here, and the caller goes on to the column; so ReqAcrescimo for other ticket types, or
    // without a positive amount, prints the raw column value.
    std::optional<std::string> TributoOuAcrescimo(const std::string& nome) {
        if (nome == "ICMSValor") return T.ICMSValor;
        if (nome == "ICMSPerc") return T.ICMSPerc;
        if (nome == "OutrosValor") return T.OutrosValor;
        if (nome == "OutrosPerc") return T.OutrosPerc;
        if (nome == "ReqAcrescimo" && (TipoBilh == "02" || TipoBilh == "14") && ValorCol("ReqAcrescimo") > 0)
            return " Outros: " + TextoDinheiro(Col("ReqAcrescimo"));
        return std::nullopt;
    }

    // Reduced rules of the text layout. They use the tax texts just as received and know nothing
    // of reprints, Rondônia or the original ticket.
    std::optional<std::string> TextoAntigo(const std::string& nome) {
        if (nome == "Tipo") return LinhaLegal;
        if (nome == "HorarioEmTransito") return Col("HorarioEmTransito").AsString();
        if (nome == "DocumentoPassageiro") return Documento;
        if (nome == "OrgaoExpedidor") return Orgao;
        if (nome == "CPFPassageiro") return CPF;
        if (nome == "Extra") return Extra;
        if (nome == "TipoExtra") return TipoExtra;
        if (nome == "BilheteDeEmbarque") return Titulo;
        if ((nome == "DataViagem" || nome == "DataEmissao") && !DataZero(Coluna(nome)))
            return platform::FormatDateTime("dd/mm/yy", Coluna(nome).AsDateTime());
        if (nome == "EmissaoHora") return platform::TimeToStr(platform::Now());
        // Here the four line fields all give empty text, so their records stay in the layout, each
        // with its position and font parts.
        if ((nome == "Linha_Codigo" || nome == "Linha_Descricao" || nome == "HorarioInicial" ||
             nome == "Linha_Prefixo") &&
            LinhaListada())
            return std::string();
        if (nome == "TipoPagamento") return TipoPagamento.empty() ? std::string() : TipoPagamento[0];
        if (nome == "TipoPagamento3") return std::string();
        if (nome == "VendaProibida") return VendaProibida;
        if (nome == "ICMS") return T.ICMS;
        if (nome == "Outros") return T.Outros;
        if (auto t = TributoOuAcrescimo(nome)) return t;
        // An unknown name raises; LayoutTexto logs it and leaves out that one record.
        return Coluna(nome).AsString();
    }

    // The free-pass loop has no guard around its fields, so an unknown name here raises and ends
    // the whole layout.
    std::optional<std::string> TextoPasse(const std::string& nome) {
        if (nome == "Tipo") return LinhaLegal;
        if (nome == "Passe") return NumeroPasse;
        if (nome == "VencimentoPasse") return VencimentoPasse;
        if (nome == "EmissaoHora") return platform::TimeToStr(platform::Now());
        return Coluna(nome).AsString();
    }

    std::string TipoBilh;
    // Filled by Tributos before the queries are opened; it keeps its default content in the
    // free-pass layout.
    TTextosTributos T;
    std::string OriginalBilhete, OriginalDataVenda, OriginalFormaPagto;
    std::string CPF, Documento, Orgao;
    // LinhaLegal is built up in steps: the base text by ticket type, then the discount marks and,
    // in the object layout, the complement's message when the Tipo field is reached. The other
    // texts are final once EstadoDoBilhete returns.
    std::string LinhaLegal, Titulo, VendaProibida, Extra, TipoExtra = "NAO";
    // Set while the ticket state is worked out and only read by the field rules. The older layouts
    // leave all four false.
    bool Rondonia = false, GratuidadeCobrada = false, DescontoLiquido = false, Promocional = false;
    bool ComplementoLido = false;
    // The fare the last fare field worked with, and the fare before the net discount.
    long double RegTarifa = 0, RegCheia = 0;
};

// "text_line_column_prefix_suffix_size_bold_italic_underline@": the record the older
// layouts join, each part as the form column reads.
std::string Registro(const std::string& texto, const Query& f) {
    std::string r = texto;
    for (const char* c : {"Superior", "Esquerda", "Prefixo", "Sufixo", "FonteTamanho", "FonteNegrito", "FonteItalico",
                          "FonteSublinhado"})
        r += "_" + f.FieldByName(c).AsString();
    return r + "@";
}

// The older layouts: the fields' records in form order, then the printer.
void LayoutTexto(TMotorLayout& m, bool passe, std::string& Layout, std::string& Impressora, std::string& LPP,
                 int32_t& Altura, int32_t& Largura) {
    Query& f = m.QFormulario;
    for (f.First(); !f.Eof(); f.Next()) {
        // The form's measures are repeated on each row, so the last one read leaves the same
        // values as the first.
        LPP = f.FieldByName("LPP").AsString();
        Altura = f.FieldByName("Altura").AsInteger();
        Largura = f.FieldByName("Largura").AsInteger();
        const std::string nome = f.FieldByName("NomeCampo").AsString();
        const bool dinheiro = f.FieldByName("FormatarValor").AsInteger() != 0;
        if (passe) {
            // No guard here: a field that fails ends the free-pass layout, and the exception goes
            // to the caller.
            Layout += Registro(m.ValorCampo(nome, dinheiro).value_or(std::string()), f);
            continue;
        }
        // A failing field is logged and the loop goes on. The record is completed before it is
        // appended, so a failure leaves no partial record in Layout.
        try {
            Layout += Registro(m.ValorCampo(nome, dinheiro).value_or(std::string()), f);
        } catch (const std::exception& e) {
            VelumarServidor->InserirLog("9205 - Gerando layout de impressão - " + platform::MessageOf(e) + " " +
                                        platform::ClassNameOf(e));
        }
    }
    // The free-pass layout takes the newest printer registered for the terminal and the text
    // layout the oldest. Both require one, so a missing printer raises even though the records are
    // already built.
    Impressora = m.Impressora(passe, true);
}

}  // namespace

// Builds the layout as objects and lets no standard exception out. The caller learns the outcome
// from the pointer: null when the form, the ticket or the ticket state failed, otherwise a layout
// that may lack the fields that raised or had no value.
void TServicoImpressao::GerarLayoutImpressao_NEW(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, const std::string& Bilhete, int32_t Terminal_Id,
                                         std::unique_ptr<TLayout>& LayoutImpressao,
                                         const std::vector<std::string>& pTipoPagamento, const std::string& pICMS,
                                         const std::string& pOutros, bool bReimpressao) {
    VelumarServidor->InserirLog("GerarLayoutImpressao_New - 8733");
    // Drops a layout left from an earlier call, so that an early failure cannot be mistaken for a
    // result.
    LayoutImpressao.reset();
    const std::string chave = Empresa + "/" + Modelo + "/" + Serie + "/" + Bilhete;
    try {
        TMotorLayout m(*this, TForma::Objeto, Empresa, Modelo, Serie, Bilhete, Terminal_Id);
        for (const char* q : {"QFormulario", "QPassagem", "QPassagemComplemento", "QPassageiro", "QImpressora"})
            VelumarServidor->InserirLog(std::string("*** Criou ") + q);
        m.TipoPagamento = pTipoPagamento;
        m.Reimpressao = bReimpressao;
        m.Tributos(pICMS, pOutros);
        m.AbrirFormulario();
        m.AbrirPassagem();
        m.EstadoDoBilhete();
        VelumarServidor->InserirLog("*** Criando LayoutImpressao := TLayout.Create;");
        // Created only after the queries and the ticket state have succeeded. From here on, a
        // failure outside the field loop, such as in the printer query, leaves the layout filled
        // so far in the caller's hands.
        LayoutImpressao = std::make_unique<TLayout>();
        TLayout& layout = *LayoutImpressao;
        Query& f = m.QFormulario;
        f.First();
        VelumarServidor->InserirLog("*** Formulário -> " + f.FieldByName("Formulario_Id").AsString());
        VelumarServidor->InserirLog("*** Passagem -> " + chave);
        for (; !f.Eof(); f.Next()) {
            // The guard is inside the loop so that one failing field costs only itself; the
            // exception is logged with the ticket key and the next row is read.
            try {
                layout.LPP = f.FieldByName("LPP").AsString();
                layout.Altura = f.FieldByName("Altura").AsInteger();
                layout.Largura = f.FieldByName("Largura").AsInteger();
                std::optional<std::string> campo = m.ValorCampo(f.FieldByName("NomeCampo").AsString(),
                                                                f.FieldByName("FormatarValor").AsInteger() != 0);
                // The loop header still advances the query, so leaving a field out here does not
                // repeat the row.
                if (!campo) continue;
                auto item = std::make_shared<TImpressao>();
                item->Campo = *campo;
                item->Superior = f.FieldByName("Superior").AsInteger();
                item->Esquerda = f.FieldByName("Esquerda").AsInteger();
                item->Prefixo = f.FieldByName("Prefixo").AsString();
                item->Sufixo = f.FieldByName("Sufixo").AsString();
                item->FonteTamanho = f.FieldByName("FonteTamanho").AsInteger();
                item->FonteNegrito = f.FieldByName("FonteNegrito").AsInteger() != 0;
                item->FonteItalico = f.FieldByName("FonteItalico").AsInteger() != 0;
                item->FonteSublinhado = f.FieldByName("FonteSublinhado").AsInteger() != 0;
                layout.Dados.push_back(std::move(item));
            } catch (const std::exception& e) {
                VelumarServidor->InserirLog("10579 - Gerando layout new - " + chave + " " + platform::MessageOf(e) +
                                            " " + platform::ClassNameOf(e));
            }
        }
        // Takes the first printer registered for the terminal; with none the name stays empty and
        // the layout is still delivered.
        layout.Impressora = m.Impressora(false, false);
        VelumarServidor->InserirLog("*** Finalizando layout ");
        VelumarServidor->InserirLog("*** Retornou LayoutImpressao ");
    } catch (const std::exception& e) {
        VelumarServidor->InserirLog("10633 - Gerando layout new - " + platform::MessageOf(e) + " " +
                                    platform::ClassNameOf(e));
        // The debug log is off in production: the operator's trace of a ticket that
        // printed without layout is this line.
        VelumarServidor->LogServidor("Layout de impressão não gerado para o bilhete " + chave + ": " +
                                     platform::MessageOf(e));
    }
    VelumarServidor->InserirLog("*** GerarLayoutImpressao_NEW -> Sucesso! ");
}

// Returns the layout as one text of joined records, with the printer and form measures in the
// output parameters. A missing form, ticket or printer, or a failed discount search, raises to the
// caller; only failures of single fields are absorbed.
void TServicoImpressao::GerarLayoutImpressao(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                     const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                                     std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                                     const std::string& pTipoPagamento, const std::string& pICMS,
                                     const std::string& pOutros) {
    // The texts are emptied first because LayoutTexto appends to Layout. Altura and Largura are
    // not reset and keep the caller's values if an exception comes before the field loop.
    Layout.clear();
    Impressora.clear();
    LPP.clear();
    TMotorLayout m(*this, TForma::Texto, Empresa, Modelo, Serie, Bilhete, Terminal_Id);
    // A list of one entry, which the TipoPagamento field prints even when it is empty.
    m.TipoPagamento = {pTipoPagamento};
    m.Tributos(pICMS, pOutros);
    m.AbrirFormulario();
    m.AbrirPassagem();
    m.EstadoDoBilhete();
    LayoutTexto(m, false, Layout, Impressora, LPP, Altura, Largura);
}

// Same text format as GerarLayoutImpressao, with the data of a pass added and no payment or tax
// texts. Errors in single fields are not absorbed, so the caller gets either all the records or an
// exception.
void TServicoImpressao::GerarLayoutImpressaoPasse(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie, const std::string& Bilhete, int32_t Terminal_Id,
                                          std::string& Layout, std::string& Impressora, std::string& LPP,
                                          int32_t& Altura, int32_t& Largura, int32_t PessoaPasse_Id) {
    Layout.clear();
    Impressora.clear();
    LPP.clear();
    TMotorLayout m(*this, TForma::Passe, Empresa, Modelo, Serie, Bilhete, Terminal_Id);
    m.AbrirFormulario();
    m.AbrirPassagem();
    {
        // Reads the pass number and the end of its validity, taking the first validity row by Id
        // when there are several. With no row both texts stay empty and the layout goes on.
        Query q(Gravacao());
        q.SetSQL("SELECT PessoaPasse.Numero, Vigencia.DataFinal FROM VRK.PessoaPasse "
                 "JOIN VRK.PessoaPasseVigencia PPV ON PPV.PessoaPasse_Id = PessoaPasse.Id "
                 "JOIN VRK.Vigencia ON Vigencia.Id = PPV.Vigencia_Id "
                 "WHERE PessoaPasse.Id = :Passe ORDER BY PPV.Id LIMIT 1");
        q.ParamByName("Passe").SetAsInteger(PessoaPasse_Id);
        q.Open();
        if (!q.IsEmpty()) {
            m.NumeroPasse = q.Fields(0).AsString();
            m.VencimentoPasse = q.Fields(1).AsString();
        }
    }
    // Must follow AbrirPassagem, whose record it reads, and precede LayoutTexto, which prints the
    // legal text and discount marks set here.
    m.EstadoDoBilhete();
    LayoutTexto(m, true, Layout, Impressora, LPP, Altura, Largura);
}

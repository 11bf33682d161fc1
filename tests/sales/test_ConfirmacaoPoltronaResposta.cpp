// The whole answer row of the seat confirmation, column by column, on its main paths:
// every column of the client's priced-ticket packet is compared, so a value that moves to
// another column, a column left NULL that used to be written (or written that used to be
// left NULL), or a value of the wrong kind shows up, whichever path it hides in.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeHttpServer.h"
#include "support/PacotesTeste.h"
#include "VendasTeste.h"
#include "base/uTipo_Horario.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

using platform::Currency;
using platform::EncodeDateTime;
using platform::Variant;

// What a case changes on the sale; the same knobs reach both families' inputs.
struct RespostaPoltronaCaso {
    // Shown by SCOPED_TRACE on a failure. The table names these fields with designated
    // initializers, which C++ accepts just in declaration order, so moving a field here means
    // reordering the cases that set it.
    const char* nome;
    // Chooses both the remote method called and, in Confirmar, the type of sale object sent to it.
    const char* membro;
    // Pasted as text into an SQL UPDATE, so it takes a decimal point (55.55), while the expected
    // columns are written with a comma (55,55).
    const char* preco;              // the stretch's pricing rule
    int assentos = 1;               // seats marked (packet family)
    // Zero-based, and it must stay below the number of rows answered: the companion case asks for
    // row 1 and therefore marks two seats.
    size_t linha = 0;               // the answer row compared
    bool acao = false;              // a 10 % promotional sale
    // Three separate reductions: on a price of 100 the first leaves 50 and the second leaves 0,
    // and the third turns 80 into 40. Each fills a different set of columns, so they are not
    // interchangeable in a case.
    bool melhorIdade = false, idosoGratuito = false, idosoParcial = false;
    // Has an effect just for the members whose branch in Confirmar calls AjustarClasse; with the
    // others the flag is ignored.
    bool classe = false;            // a fare class of 7.5 %
    bool contrato = false;          // a requisition with a 10 % surcharge
    bool passe = false;             // a disabled passenger's pass with a companion
    bool registrada = false;        // a typed form that carries a recorded ticket
    // Copied unchanged to the sale object. The one case that fills it expects Tipo to come back as
    // 3.
    const char* aproveitamento = "";
    // The columns whose text differs from the plain paper sale's row (kRespostaBase).
    std::vector<std::pair<const char*, const char*>> diferencas;
};

// The plain paper sale of one seat on the fixed fare: form 1000 at 55.55, every column of
// the packet. {L}, {A}, {B}, {M}, {R} and {P} stand for the test's line, stations, form
// model, pricing rule and pass holder.
const std::vector<std::pair<std::string, std::string>> kRespostaBase = {
    {"Viagem_Id", "0"}, {"Poltrona", "1"}, {"Pessoa_Id", "<null>"}, {"Bilhete_Numero", "1000"},
    {"Precificacao_Id", "<null>"}, {"ClasseTarifaria_Id", "<null>"}, {"SeguroViagem", "<null>"},
    {"Desconto_Id", "0"}, {"ValorTotalPago", "0"}, {"Contrato_ItinerarioID", "<null>"}, {"Semaforo_Id", "0"},
    {"Empresa_Codigo", "00001"}, {"Linha_Codigo", "{L}"}, {"Linha_Descricao", "Linha de demonstração"},
    {"Prefixo", "P-1000"}, {"Sentido", "Ida"}, {"Categoria_Codigo", "01"}, {"Origem_Codigo", "{A}"},
    {"Destino_Codigo", "{B}"}, {"Embarque_Codigo", "{A}"}, {"Desembarque_Codigo", "{B}"},
    {"Origem_Nome", "{A} - Parada A"}, {"Destino_Nome", "{B} - Parada B"}, {"Embarque_Nome", "{A} - Parada A"},
    {"Desembarque_Nome", "{B} - Parada B"}, {"MotivoViagem", "Turismo"}, {"Bilhete_Empresa", "00001"},
    {"Bilhete_Modelo", "BPR"}, {"Bilhete_Serie", "1"}, {"Passageiro_CPF", "<null>"}, {"Passageiro_RG", "<null>"},
    {"Passageiro_Telefone", "<null>"}, {"Passageiro_Celular", "<null>"}, {"Passageiro_Email", "<null>"},
    {"Passageiro_OrgaoExp", "<null>"}, {"Marcacao_Sentido", "Ida"}, {"ClasseTarifaria_Descricao", "<null>"},
    {"ClasseTarifaria_Tipo", "<null>"}, {"Tipo", "<null>"}, {"TarifaTipo", ""}, {"RecursoTipo", ""},
    {"DescontoMsgPassagem", ""}, {"MemoriaDeCalculo", "<null>"}, {"TarifaPraticada", "<null>"},
    {"TarifaPrecificada", "<null>"}, {"ClasseTarifaria_Percentual", "<null>"},
    {"ClasseTarifaria_ValorAcrescimo", "<null>"}, {"TarifaGravar", "<null>"}, {"DescontoAutorizado", "0"},
    {"TarifaReal", "100"}, {"TarifaPromocional", "0"}, {"DescontoValor", "0"}, {"DescontoPercentagem", "0"},
    {"DescontoBeneficio", "0"}, {"DescontoLiquido", "<null>"}, {"Seguro", "0"}, {"SeguroTemp", "0"},
    {"Adicional", "0"}, {"AdicionalTemp", "0"}, {"TaxaEmbarque", "0"}, {"TaxaEmbarqueTemp", "0"}, {"Pedagio", "0"},
    {"PedagioTemp", "0"}, {"Balsa", "0"}, {"BalsaTemp", "0"}, {"Contrato_ValorAcrescimo", "<null>"},
    {"Contrato_ValorDesconto", "<null>"}, {"TarifaTela", "55,55"}, {"DescontoRecurso", "0"},
    {"DescontoEfetivo", "0"}, {"DescontoLimite", "0"}, {"TarifaPadrao", "55,55"}, {"ICMS", "2,78"},
    {"Outros", "0,83"}, {"DataHoraSaida", "01/07/2036 08:00:00"}, {"DataHoraViagem", "01/07/2036 08:00:00"},
    {"eOperacaoSimultanea", "<null>"}, {"Registrada", "False"}, {"DataVenda", "01/07/2036 06:00:00"},
    {"Passageiro_Nome", "<null>"},
};

// Holds the records one sale needs and the helpers that build the request and the expected text.
// The single test runs all its cases on one SetUp, so the line, stations, promotion and pass are
// shared between cases; what a case alters in the database (the rule's price, the recorded ticket)
// is rewritten or deleted by the test loop.
class RespostaPoltronaTest : public VendasTest {
protected:
    // The base SetUp has to come first, since dados, which inserts the rows below, is not set up
    // in this class. The inserts then go from parent to child, because each later row needs the
    // ids returned by the earlier ones.
    void SetUp() override {
        VendasTest::SetUp();
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_precificacao_parametros");
        // Sends the price lookup to the local fake server, so the test depends on no outside
        // service. The server must already be listening for BaseUrl to be usable, which holds
        // because it is a member built before SetUp runs.
        parametros->Definir("PrecificacaoZozidIdozURL", Fake.BaseUrl() + "/");
        // Gives the 50 in the "melhor idade" case: 100 less 50 % leaves a TarifaPromocional and a
        // TarifaTela of 50.
        parametros->Definir("MelhorIdadeDescontoPercentual", "50");
        // An empty list means no suggested price is offered, so the priced cases are expected to
        // answer with the price of the rule inserted below.
        Fake.On("GET", "/suggested_price/", velumar::test::FakeResponse::Json("[]"));
        linha = dados->Codigo("L");
        linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
        origem = dados->Codigo("A");
        destino = dados->Codigo("B");
        const int origemId = dados->Inserir(
            "VRK.Seccionamento", {{"Codigo", V(origem)}, {"Nome", V("Parada A")}, {"Localidade_Id", V(2201)}});
        const int destinoId = dados->Inserir(
            "VRK.Seccionamento", {{"Codigo", V(destino)}, {"Nome", V("Parada B")}, {"Localidade_Id", V(2202)}});
        // The stretch's table fare stays at 100 while the cases change the rule's price. Keeping
        // the two apart shows which one a column took: at a rule price of 55.55 the fixed-fare row
        // has TarifaReal 100, but the priced row has TarifaPraticada 100 and TarifaReal 55,55.
        dados->Inserir("VRK.TarifaTrecho", {{"Linha_Id", V(linhaId)}, {"Embarque_Id", V(origemId)},
                                            {"Desembarque_Id", V(destinoId)}, {"TipoVeiculo_Id", V(3101)},
                                            {"DataInicial", V("2020-01-01")}, {"Mensagem", V("OK")},
                                            {"TarifaCalc", V("100")}, {"Tarifa", V("100")},
                                            {"TarifaReferencial", V("100")}});
        // The 100 is just a starting value, as the test loop overwrites Preco before each call.
        // The id is kept for that UPDATE and for the {R} mark expected in Precificacao_Id.
        regra = dados->Inserir("VRK.PrecificacaoRegra", {{"Origem_Id", V(origemId)}, {"Destino_Id", V(destinoId)},
                                                         {"Preco", V("100")}});
        // The departure time matches the 08:00 that Ajustar and the marked seats send, and
        // VendaMelhorIdade is switched on for the case that sells with that discount.
        dados->Inserir("VRK.Horario",
                       {{"Linha_Id", V(linhaId)}, {"HoraSaida", V("08:00:00")}, {"VendaMelhorIdade", V(1)}});
        // The 10 is applied as a percentage: 10 % of 55.55 is 5.555, expected as a DescontoValor
        // of 5,56 and a fare of 49,99. The message is expected back in DescontoMsgPassagem.
        promo = dados->Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V("P1")}, {"Confirmado", V(1)},
                                                    {"DescontoTipo", V(2)}, {"DescontoValor", V("10")},
                                                    {"PermitirAplicarDesconto", V(1)},
                                                    {"BilheteMensagem", V("Promoção da resposta")}});
        pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Titular do passe")}});
        // One person serves as both beneficiary and institution, which spares a second row. The
        // pass gets its validity through the two inserts that follow, starting in 2020 and so well
        // before the 2036 trip.
        passe = dados->Inserir("VRK.PessoaPasse", {{"Numero", V(dados->Codigo("P"))}, {"Tipo", V("Deficiente")},
                                                   {"Confirmado", V(1)}, {"Pessoa_Id_Beneficiario", V(pessoa)},
                                                   {"Pessoa_Id_Instituicao", V(pessoa)}});
        const int vigencia = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2020-01-01")}});
        dados->Inserir("VRK.PessoaPasseVigencia", {{"PessoaPasse_Id", V(passe)}, {"Vigencia_Id", V(vigencia)}});
        // No row is inserted for this model here; RegistrarPassagem uses it for the recorded
        // ticket, and Ajustar puts the same code on the sale so that the two meet.
        modelo = dados->Codigo("M");
    }
    void TearDown() override {
        // Released before the base TearDown, the reverse of the order in SetUp, so the parameters
        // object does not outlive what the base class set up.
        parametros.reset();
        VendasTest::TearDown();
    }

    // A template because the sale types are used through equal member names and not through a
    // common base named here. Whatever it touches must exist in each type that Confirmar passes;
    // members found in just some of them belong in AjustarObjeto or AjustarClasse.
    template <class H>
    void Ajustar(H& h, const RespostaPoltronaCaso& c) {
        h.Agencia_Codigo = "0001";
        // The sale happens at 06:00, two hours before the 08:00 departure on the same day. Fixed
        // dates keep the DataVenda and DataHoraSaida texts in the base row constant.
        h.DataVenda = EncodeDateTime(2036, 7, 1, 6, 0, 0, 0);
        h.DataViagem = EncodeDateTime(2036, 7, 1, 0, 0, 0, 0);
        h.Origem_Codigo = h.Embarque_Codigo = origem;
        h.Destino_Codigo = h.Desembarque_Codigo = destino;
        h.Empresa_Codigo = "00001";
        h.Modelo_Codigo = "BPR";
        h.Serie_Codigo = "1";
        // The default for a plain sale; the registered case replaces this and Modelo_Codigo
        // further down, so that block has to stay after these lines.
        h.TipoConfirmacao = tpVenda;
        h.FImpresso.Empresa_Codigo = "00001";
        h.FImpresso.Modelo_Codigo = "BPR";
        h.FImpresso.Serie_Codigo = "1";
        // Number of the first form. In the packet family the second seat is expected to take the
        // next one, 1001.
        h.FImpresso.Bilhete_Numero = 1000;
        h.DadosHorario.DataHoraSaida = h.DadosHorario.DataHoraViagem = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
        h.DadosHorario.Linha_Codigo = linha;
        h.DadosHorario.Sentido = "Ida";
        h.DadosHorario.Categoria = "01";
        h.Sessao.Usuario_Id = 3002;
        h.Sessao.Seccionamento_Id = 1;
        h.Sessao.Seccionamento_Codigo = "0001";
        h.AcaoPromocional = c.acao;
        // The id goes along with the flag and is 0 without a promotion, so a plain sale carries no
        // trace of the inserted one.
        h.AcaoPromocional_Id = c.acao ? promo : 0;
        h.MelhorIdade = c.melhorIdade;
        h.IdosoGratuito = c.idosoGratuito;
        h.IdosoParcial = c.idosoParcial;
        h.Aproveitamento = c.aproveitamento;
        // A 10 % surcharge on 123.45 is 12.345; the row expects it as 12,4 and the fare as 123.45
        // + 12.4 = 135,85. The balance of 1000 is well above that, the stretch matches the one
        // sold, and Itinerario_Id 55 is what Contrato_ItinerarioID must show.
        if (c.contrato) {
            h.Contrato.Id = 9;
            h.Contrato.AssumeRegraDescto = true;
            h.Contrato.PercAcrescimo = Currency(10);
            h.Contrato.Saldo = Currency(1000);
            h.Contrato.Origem_Codigo = origem;
            h.Contrato.Destino_Codigo = destino;
            h.Contrato.Itinerario_Id = 55;
        }
        // The ids are those of the rows from SetUp, while name, documents and phone are sent as
        // text and expected back in the holder's row. The companion's row repeats the person id
        // and CPF, but has its own name and an empty RG and telephone.
        if (c.passe) {
            h.PasseDeficiente = true;
            h.DadosPasseLivre.Id = passe;
            h.DadosPasseLivre.Pessoa_Id = pessoa;
            h.DadosPasseLivre.Pessoa_Nome = "Titular do passe";
            h.DadosPasseLivre.Pessoa_CPF = "529.982.247-25";
            h.DadosPasseLivre.Pessoa_RG = "123";
            h.DadosPasseLivre.Pessoa_Telefone = "11 5555-0000";
            h.DadosPasseLivre.Pessoa_Acompanhante = "Acompanhante";
        }
        // Turns the sale into the confirmation of a form already used. It finds a ticket just when
        // RegistrarPassagem has inserted one for this model beforehand.
        if (c.registrada) {
            h.TipoConfirmacao = tpConfirmacao;
            h.Modelo_Codigo = modelo;
            h.FImpresso.Utilizado = true;
        }
    }
    template <class H>
    void AjustarObjeto(H& h, const RespostaPoltronaCaso& c) {
        Ajustar(h, c);
        // Must equal the Bilhete number that RegistrarPassagem writes, 0000001234, for the
        // recorded ticket to be found; other cases use the plain form 1000.
        h.Bilhete_Inicial = c.registrada ? 1234 : 1000;
        // This family names its one seat in the object instead of in a packet of marked seats. A 7
        // differs from the base row's 1, which is why its cases list Poltrona as a difference.
        h.PoltronaSelecionada = 7;
        h.DadosHorario.Empresa_Codigo = "00001";
    }
    // Kept apart from Ajustar because some of the sale types are never given these members. With
    // 7.5 % on a price of 100 the surcharge is 7,5 and the fare 107,5.
    template <class H>
    void AjustarClasse(H& h, const RespostaPoltronaCaso& c) {
        if (!c.classe) return;
        h.ClasseTarifaria_Id = 3;
        h.ClasseTarifaria_Descricao = "Executiva";
        h.ClasseTarifaria_Tipo = "Premium";
        h.ClasseTarifaria_Percentual = Currency::FromDouble(7.5);
    }

    // Fills the type that belongs to the member and passes it to one of two generic lambdas, one
    // per family of arguments. A refusal by the server is not handled here: the RpcError travels
    // on to the test loop, which has to clean up first.
    velumar::test::RpcReply Confirmar(const RespostaPoltronaCaso& c) {
        const std::string m = c.membro;
        auto pacote = [&](const auto& h) {
            std::vector<Marcada> marcadas;
            // Seats are numbered from 1 in marking order, so the seat at answer row 1 is expected
            // to be Poltrona 2. Line, stretch and departure repeat what Ajustar put in the sale
            // object and must change together with it.
            for (int i = 0; i < c.assentos; ++i) {
                Marcada s;
                s.Poltrona = i + 1;
                s.Linha = linha;
                s.Origem = s.Embarque = origem;
                s.Destino = s.Desembarque = destino;
                s.Saida = s.Viagem = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
                s.Empresa = "00001";
                marcadas.push_back(s);
            }
            return Pdv.Call("TSMVendas", m,
                            {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem()),
                             PacoteJson(PacoteMarcacao(marcadas)), PacoteJson(PacoteMarcacao({})), false, false});
        };
        auto objeto = [&](const auto& h) {
            // Without the client's required flags: no name outside a pass sale.
            return Pdv.Call("TSMVendas", m,
                            {platform::rpc::TransferToJson(h), PacoteJson(PacotePassagem({}, false))});
        };
        // Both members take the same object and packets and differ in how they price: the first is
        // expected to leave Precificacao_Id null, the second to fill it with the rule's id.
        if (m == "ConfirmarMarcacaoPoltrona_v3" || m == "ConfirmarMarcacaoPoltrona") {
            THorarioConfirmar h;
            Ajustar(h, c);
            return pacote(h);
        }
        if (m == "ConfirmarMarcacaoPoltronaClasseTarifaria") {
            THorarioConfirmarClasseTarifaria h;
            Ajustar(h, c);
            AjustarClasse(h, c);
            return pacote(h);
        }
        if (m == "ConfirmarMarcacaoPoltronaFast") {
            THorarioConfirmarFast h;
            AjustarObjeto(h, c);
            return objeto(h);
        }
        if (m == "ConfirmarMarcacaoPoltronaFastPrecificacaoV2") {
            THorarioConfirmarFastPrecificacaoV2 h;
            AjustarObjeto(h, c);
            return objeto(h);
        }
        if (m == "ConfirmarMarcacaoPoltronaFastPrecificacaoV3") {
            THorarioConfirmarFastPrecificacaoV3 h;
            AjustarObjeto(h, c);
            AjustarClasse(h, c);
            return objeto(h);
        }
        // Reached by any member not matched above, which in the table is
        // ConfirmarMarcacaoPoltronaPDV. A new member that needs another type must get its own
        // branch, or it would be sent this object.
        THorarioConfirmarFastPrecificacao h;
        AjustarObjeto(h, c);
        AjustarClasse(h, c);
        // Set for this type alone, and the reason its cases expect eOperacaoSimultanea as True
        // where the base row has null.
        h.eOperacaoSimultanea = true;
        return objeto(h);
    }

    // A recorded ticket on form 1234 of the test's own model, read by the typed form.
    int RegistrarPassagem() {
        // Modelo is padded on the left to ten characters, so the code may not be longer than that:
        // the subtraction is unsigned and would wrap. Serie and Bilhete are padded in the same
        // way, with blanks and zeros. Some values come back combined or cut: Pedagio 2.3 plus
        // Balsa 0.4 is expected as Adicional 2,7, and the sale time is dropped from DataVenda.
        std::map<std::string, Variant> colunas = {
            {"Codigo", V("00001")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
            {"Serie", V("    1")}, {"Bilhete", V("0000001234")}, {"CodEmb", V(origem)}, {"Desemb", V(destino)},
            {"Tarifa", V("80")}, {"TaxaEmb", V("4.5")}, {"Seguro", V("1.2")}, {"Pedagio", V("2.3")},
            {"Balsa", V("0.4")}, {"NomePass", V("Passageira registrada")}, {"Fone", V("11 4444-0000")},
            {"NumDoc", V("12345678")}, {"OrgExp", V("CNH")},
            {"Venda", V("2036-06-30 10:00:00")}};
        std::string nomes, valores;
        // Column names and parameter names grow in the same pass, which keeps both lists in step:
        // "Balsa, Bilhete" beside ":Balsa, :Bilhete". A column added to the map needs no other
        // change.
        for (const auto& [k, v] : colunas) {
            nomes += (nomes.empty() ? "" : ", ") + k;
            valores += (valores.empty() ? ":" : ", :") + k;
        }
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (" + nomes + ") VALUES (" + valores + ")");
        for (const auto& [k, v] : colunas) q.ParamByName(k).SetValue(v);
        q.ExecSQL();
        // Read straight after the insert on the same connection, before another insert can replace
        // it. The test needs this id to delete the row.
        return int(db->LastInsertId());
    }

    // The row as "Column=text" lines in the packet's order.
    static std::string Linha(const platform::DataPacket& p, size_t i) {
        std::string r;
        // The names follow the packet's own order, so a moved, added or missing column changes the
        // text as much as a wrong value does.
        for (size_t c = 0; c < p.FieldCount(); ++c) r += p.Field(c).Name + "=" + Campo(p, i, p.Field(c).Name) + "\n";
        return r;
    }
    // The base row with the case's differences, in the same form, the marks replaced.
    std::string Esperada(const RespostaPoltronaCaso& c) const {
        const std::vector<std::pair<std::string, std::string>> marcas = {
            {"{L}", linha}, {"{A}", origem}, {"{B}", destino}, {"{M}", modelo},
            {"{R}", std::to_string(regra)}, {"{P}", std::to_string(pessoa)}};
        std::string r;
        // The pair is taken by copy, so that the edits below leave the shared base row intact for
        // the next case.
        for (auto [coluna, texto] : kRespostaBase) {
            // Differences go in before the marks are replaced, so they may contain marks
            // themselves, such as {R} or {P}. A name that matches no column is passed over
            // silently here; the test loop checks for that.
            for (const auto& [k, v] : c.diferencas)
                if (coluna == k) texto = v;
            // The search resumes after the inserted value, so a value is not scanned for its own
            // mark and the loop ends. With a station code of X1, "{A} - Parada A" becomes "X1 -
            // Parada A".
            for (const auto& [marca, valor] : marcas)
                for (size_t k = texto.find(marca); k != std::string::npos; k = texto.find(marca, k + valor.size()))
                    texto.replace(k, marca.size(), valor);
            r += coluna + "=" + texto + "\n";
        }
        return r;
    }

    velumar::test::FakeHttpServer Fake;
    // A pointer, so that TearDown can end its life at a chosen moment instead of leaving it to the
    // fixture's destructor.
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
    std::string linha, origem, destino, modelo;
    int linhaId = 0, regra = 0, promo = 0, pessoa = 0, passe = 0;
};

// The cases run in one body, so an ASSERT that fails ends the run for the remaining ones, while a
// row that merely differs is reported and the loop goes on.
TEST_F(RespostaPoltronaTest, WholeRowOfEachMainPath) {
    // ICMS and Outros work out as 5 % and 1.5 % of the fare: 55.55 gives 2,78 and 0,83, and 107.5
    // gives 5,38 and 1,61. Where a benefit brings the fare to 0 they are still expected on the
    // full 100, as 5 and 1,5. The same sale may fill other columns in another family: the partial
    // senior fare has DescontoBeneficio 40 in the packet family, but TarifaGravar 40 in the object
    // family.
    const std::vector<RespostaPoltronaCaso> casos = {
        {.nome = "papel, tarifa fixa", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "55.55"},
        {.nome = "contrato com acréscimo", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "123.45",
         .contrato = true,
         .diferencas = {
             {"Contrato_ItinerarioID", "55"}, {"Contrato_ValorAcrescimo", "12,4"}, {"TarifaTela", "135,85"},
             {"TarifaPadrao", "135,85"}, {"ICMS", "6,79"}, {"Outros", "2,04"}}},
        {.nome = "melhor idade, tarifa fixa", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "100",
         .melhorIdade = true,
         .diferencas = {
             {"Tipo", "5"}, {"TarifaPromocional", "50"}, {"DescontoValor", "50"}, {"DescontoPercentagem", "50"},
             {"TarifaTela", "50"}, {"TarifaPadrao", "50"}, {"ICMS", "2,5"}, {"Outros", "0,75"}}},
        {.nome = "promoção, tarifa fixa", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "55.55", .acao = true,
         .diferencas = {
             {"TarifaTipo", "Líquida"}, {"RecursoTipo", "Líquida"}, {"DescontoMsgPassagem", "Promoção da resposta"},
             {"TarifaPromocional", "49,99"}, {"DescontoValor", "5,56"}, {"DescontoPercentagem", "10"},
             {"TarifaTela", "49,99"}, {"TarifaPadrao", "49,99"}, {"ICMS", "2,5"}, {"Outros", "0,75"}}},
        {.nome = "passe, titular", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "100", .assentos = 2,
         .passe = true,
         .diferencas = {
             {"Pessoa_Id", "{P}"}, {"Passageiro_CPF", "529.982.247-25"}, {"Passageiro_RG", "123"},
             {"Passageiro_Telefone", "11 5555-0000"}, {"Passageiro_Celular", ""}, {"Passageiro_Email", ""},
             {"Passageiro_OrgaoExp", "RG"}, {"DescontoBeneficio", "100"}, {"TarifaTela", "0"}, {"TarifaPadrao", "0"},
             {"ICMS", "5"}, {"Outros", "1,5"}, {"Passageiro_Nome", "Titular do passe"}}},
        {.nome = "passe, acompanhante", .membro = "ConfirmarMarcacaoPoltrona_v3", .preco = "100", .assentos = 2,
         .linha = 1, .passe = true,
         .diferencas = {
             {"Poltrona", "2"}, {"Pessoa_Id", "{P}"}, {"Bilhete_Numero", "1001"}, {"MotivoViagem", "Acompanhante"},
             {"Passageiro_CPF", "529.982.247-25"}, {"Passageiro_RG", ""}, {"Passageiro_Telefone", ""},
             {"Passageiro_Celular", ""}, {"Passageiro_Email", ""}, {"Passageiro_OrgaoExp", "RG"},
             {"DescontoBeneficio", "100"}, {"TarifaTela", "0"}, {"TarifaPadrao", "0"}, {"ICMS", "5"},
             {"Outros", "1,5"}, {"Passageiro_Nome", "Acompanhante"}}},
        {.nome = "pacote, precificação", .membro = "ConfirmarMarcacaoPoltrona", .preco = "55.55",
         .diferencas = {
             {"Precificacao_Id", "{R}"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "55,55"}, {"TarifaReal", "55,55"}}},
        {.nome = "pacote, idoso parcial", .membro = "ConfirmarMarcacaoPoltrona", .preco = "80",
         .idosoParcial = true,
         .diferencas = {
             {"Precificacao_Id", "{R}"}, {"DescontoMsgPassagem", "Idoso Parcial"}, {"MemoriaDeCalculo", ""},
             {"TarifaPraticada", "100"}, {"TarifaPrecificada", "80"}, {"TarifaReal", "80"},
             {"TarifaPromocional", "40"}, {"DescontoValor", "40"}, {"DescontoPercentagem", "50"},
             {"DescontoBeneficio", "40"}, {"TarifaTela", "40"}, {"TarifaPadrao", "40"}, {"ICMS", "2"},
             {"Outros", "0,6"}}},
        {.nome = "pacote, classe tarifária", .membro = "ConfirmarMarcacaoPoltronaClasseTarifaria", .preco = "100",
         .classe = true,
         .diferencas = {
             {"Precificacao_Id", "{R}"}, {"ClasseTarifaria_Id", "3"}, {"ClasseTarifaria_Descricao", "Executiva"},
             {"ClasseTarifaria_Tipo", "Premium"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "100"}, {"ClasseTarifaria_Percentual", "7,5"},
             {"ClasseTarifaria_ValorAcrescimo", "7,5"}, {"TarifaTela", "107,5"}, {"TarifaPadrao", "107,5"},
             {"ICMS", "5,38"}, {"Outros", "1,61"}}},
        {.nome = "objeto, tarifa fixa", .membro = "ConfirmarMarcacaoPoltronaFast", .preco = "55.55",
         .diferencas = {
             {"Poltrona", "7"}, {"Linha_Descricao", ""}, {"Prefixo", ""}}},
        {.nome = "objeto, precificação V2", .membro = "ConfirmarMarcacaoPoltronaFastPrecificacaoV2",
         .preco = "55.55",
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"SeguroViagem", "0"}, {"Linha_Descricao", ""},
             {"Prefixo", ""}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"}, {"TarifaPrecificada", "55,55"},
             {"TarifaReal", "55,55"}}},
        {.nome = "objeto, classe tarifária", .membro = "ConfirmarMarcacaoPoltronaFastPrecificacaoV3", .preco = "100",
         .classe = true,
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"ClasseTarifaria_Id", "3"}, {"SeguroViagem", "0"},
             {"Linha_Descricao", ""}, {"Prefixo", ""}, {"ClasseTarifaria_Descricao", "Executiva"},
             {"ClasseTarifaria_Tipo", "Premium"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "100"}, {"ClasseTarifaria_Percentual", "7,5"},
             {"ClasseTarifaria_ValorAcrescimo", "7,5"}, {"TarifaTela", "107,5"}, {"TarifaPadrao", "107,5"},
             {"ICMS", "5,38"}, {"Outros", "1,61"}}},
        {.nome = "objeto, idoso gratuito", .membro = "ConfirmarMarcacaoPoltronaFastPrecificacaoV3", .preco = "100",
         .idosoGratuito = true,
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"SeguroViagem", "0"}, {"Linha_Descricao", ""},
             {"Prefixo", ""}, {"DescontoMsgPassagem", "Gratuidade"}, {"MemoriaDeCalculo", ""},
             {"TarifaPraticada", "100"}, {"TarifaPrecificada", "100"}, {"TarifaPromocional", "100"},
             {"DescontoValor", "100"}, {"DescontoPercentagem", "100"}, {"DescontoBeneficio", "100"},
             {"TarifaTela", "0"}, {"TarifaPadrao", "0"}, {"ICMS", "5"}, {"Outros", "1,5"}}},
        {.nome = "objeto, idoso parcial", .membro = "ConfirmarMarcacaoPoltronaFastPrecificacaoV3", .preco = "80",
         .idosoParcial = true,
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"SeguroViagem", "0"}, {"Linha_Descricao", ""},
             {"Prefixo", ""}, {"TarifaTipo", "Líquida"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "80"}, {"TarifaGravar", "40"}, {"TarifaReal", "80"}, {"TarifaPromocional", "40"},
             {"DescontoValor", "40"}, {"DescontoPercentagem", "50"}, {"TarifaTela", "40"}, {"TarifaPadrao", "40"},
             {"ICMS", "2"}, {"Outros", "0,6"}}},
        {.nome = "PDV, espaço mulher", .membro = "ConfirmarMarcacaoPoltronaPDV", .preco = "100", .classe = true,
         .aproveitamento = "mlEspacoMulher",
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"ClasseTarifaria_Id", "3"}, {"SeguroViagem", "0"},
             {"Linha_Descricao", ""}, {"Prefixo", ""}, {"ClasseTarifaria_Descricao", "Executiva"},
             {"ClasseTarifaria_Tipo", "Premium"}, {"Tipo", "3"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "100"}, {"ClasseTarifaria_Percentual", "7,5"},
             {"ClasseTarifaria_ValorAcrescimo", "7,5"}, {"TarifaTela", "107,5"}, {"TarifaPadrao", "107,5"},
             {"ICMS", "5,38"}, {"Outros", "1,61"}, {"eOperacaoSimultanea", "True"}}},
        {.nome = "PDV, promoção", .membro = "ConfirmarMarcacaoPoltronaPDV", .preco = "55.55", .acao = true,
         .diferencas = {
             {"Poltrona", "7"}, {"Precificacao_Id", "{R}"}, {"SeguroViagem", "0"}, {"ValorTotalPago", "50"},
             {"Linha_Descricao", ""}, {"Prefixo", ""}, {"TarifaTipo", "Líquida"}, {"RecursoTipo", "<null>"},
             {"DescontoMsgPassagem", "Promoção da resposta"}, {"MemoriaDeCalculo", ""}, {"TarifaPraticada", "100"},
             {"TarifaPrecificada", "55,55"}, {"TarifaReal", "55,55"}, {"TarifaPromocional", "55,55"},
             {"DescontoValor", "5,56"}, {"DescontoPercentagem", "10"}, {"TarifaTela", "49,99"},
             {"TarifaPadrao", "49,99"}, {"ICMS", "2,5"}, {"Outros", "0,75"}, {"eOperacaoSimultanea", "True"}}},
        {.nome = "objeto, passagem registrada", .membro = "ConfirmarMarcacaoPoltronaFastPrecificacaoV3",
         .preco = "100", .registrada = true,
         .diferencas = {
             {"Poltrona", "7"}, {"Bilhete_Numero", "1234"}, {"Desconto_Id", "<null>"}, {"ValorTotalPago", "<null>"},
             {"Linha_Descricao", ""}, {"Prefixo", ""}, {"Bilhete_Modelo", "{M}"}, {"Passageiro_CPF", "000.000.000-00"},
             {"Passageiro_RG", "12345678"}, {"Passageiro_Telefone", "11 4444-0000"}, {"Passageiro_Celular", ""},
             {"Passageiro_Email", ""}, {"Passageiro_OrgaoExp", "CNH"}, {"TarifaTipo", "<null>"},
             {"RecursoTipo", "<null>"}, {"DescontoMsgPassagem", "<null>"}, {"TarifaReal", "<null>"},
             {"TarifaPromocional", "<null>"}, {"DescontoValor", "<null>"}, {"DescontoPercentagem", "<null>"},
             {"DescontoBeneficio", "<null>"}, {"Seguro", "1,2"}, {"SeguroTemp", "1,2"}, {"Adicional", "2,7"},
             {"AdicionalTemp", "2,7"}, {"TaxaEmbarque", "4,5"}, {"TaxaEmbarqueTemp", "4,5"}, {"Pedagio", "2,3"},
             {"PedagioTemp", "2,3"}, {"Balsa", "0,4"}, {"BalsaTemp", "0,4"}, {"TarifaTela", "80"},
             {"TarifaPadrao", "80"}, {"ICMS", "<null>"}, {"Outros", "<null>"}, {"Registrada", "True"},
             {"DataVenda", "30/06/2036"}, {"Passageiro_Nome", "Passageira registrada"}}},
    };
    for (const RespostaPoltronaCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Esperada ignores a difference whose column is not in the base row, so a misspelt name
        // would otherwise surface just as a puzzling mismatch.
        for (const auto& [coluna, texto] : c.diferencas)
            EXPECT_TRUE(std::any_of(kRespostaBase.begin(), kRespostaBase.end(),
                                    [&](const auto& b) { return b.first == coluna; }))
                << coluna << " is no column of the packet";
        // Done for each case, including those at 100, because the rule still holds the price of
        // the case before.
        db->ExecSQL(std::string("UPDATE VRK.PrecificacaoRegra SET Preco = ") + c.preco +
                    " WHERE Id = " + std::to_string(regra));
        // The ticket has to exist before the call that reads it. A 0 means that none was inserted
        // and there is nothing to delete.
        const int registro = c.registrada ? RegistrarPassagem() : 0;
        velumar::test::RpcReply rep;
        std::string erro;
        // The error is kept as text instead of asserted on the spot, so that the deletion below
        // runs before a failed ASSERT can leave the function.
        try {
            rep = Confirmar(c);
        } catch (const velumar::test::RpcError& e) {
            erro = e.Message;
        }
        if (registro) db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(registro));
        // Comparing with an empty text makes the server's own message appear in the failure.
        ASSERT_EQ(erro, "");
        // The answer row travels as the second output value; at() throws if the reply has fewer,
        // instead of reading past the end.
        auto p = platform::rpc::PacketFromJson(rep.Out.at(1));
        ASSERT_TRUE(p);
        // Guards the row access below: the companion case, with index 1, needs at least two rows.
        ASSERT_GT(p->RowCount(), c.linha);
        // Comparing the whole row as one text with a column per line lets GoogleTest print the
        // differing lines together, instead of stopping at the first wrong column.
        EXPECT_EQ(Linha(*p, c.linha), Esperada(c));
    }
}

}  // namespace
}  // namespace vendastest

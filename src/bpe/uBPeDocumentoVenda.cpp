// uBPeDocumentoVenda: see the header.
#include "bpe/uBPeDocumentoVenda.h"

#include <fmt/format.h>

#include "base/KaDBClient.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "base/uTipo_Tarifa.h"
#include "bpe/KaBPe.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uBPeParametros.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uConexoesSessao.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoLinha.h"
#include "pricing/uTarifaCalculo.h"
#include "pricing/uTarifaTributos.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"

using platform::Currency;
using platform::TDateTime;

namespace {

const char* const kCRLF = "\r\n";
// TarifaTipo is compared with this text without regard to case, and the same text is written into
// the row of a type "15" ticket.
const char* const kLiquida = "Líquida";
const char* const kMsgAuditores = "Passe livre auditores e Agente de trabalho";
const char* const kTipoMsgAuditores = "Passe DEC. 4.552";

// v rounded to the cent, halves to the even cent.
double R(Currency v) { return RoundTo(v, -2).ToDouble(); }
// A rate of an amount (rate in percent), rounded as R, computed in extended precision.
double RPercentual(Currency taxa, Currency base) {
    // The product is rounded once, at the end, so no cent is lost on the way. A rate of 12 over a
    // base of 150.25 gives 18.03.
    return double(RoundTo((long double)taxa.ToDouble() / 100 * (long double)base.ToDouble(), -2));
}
Currency CPercentual(Currency taxa, Currency base) { return Currency::FromDouble(RPercentual(taxa, base)); }
double D(Currency v) { return v.ToDouble(); }
std::string SimNao(bool b) { return b ? "SIM" : "NÃO"; }
// Takes the day from the first value and the clock from the second, so a time left in data or a
// day left in hora has no effect. A day stored with 08:00 plus an hour of 14:30 gives 14:30 of
// that day.
TDateTime DataMaisHora(TDateTime data, TDateTime hora) {
    return TDateTime(double(platform::DateOf(data)) + double(platform::TimeOf(hora)));
}

// Fills one document from one ticket row. The private methods talk to one another through the
// component itself and through the fields at the end of the class (tax codes, reduction, net fare
// flag, intermediation), so they depend on the order set in Executar.
class TPreenchimento {
public:
    TPreenchimento(TSMBPe& modulo, TEntradaDocumentoBPe& e, TKaBPE& bpe, TLogEmissaoBPe& log)
        : modulo_(modulo), e_(e), p_(e.Passagem), bpe_(bpe), log_(log),
          par_(e.Parametros ? *e.Parametros : proprios_), vendas_(modulo.ConsultasVenda()) {
        // Lists the parameters that this class and PreencherPassagemBPe look up through par_. Keep
        // the list in step when a new lookup is added to either.
        par_.Ler({"BPeTipoAmbiente", "DadosContatoProconMT", "InformacaoSAC", "PercentMultaRemarcacao", "SiteEmpresa",
                  "VOUCHERMsgQRCODEEmbarqueRO", "URLQrCodeVoucherProducao", "URLQrCodeVoucherHomologacao",
                  "InformacoesAdicionaisVoucherBPe", "HabilitaPAFBPeUF"});
    }

    // The order matters. ReducaoEstadual settles the tax codes and rate that Valores applies.
    // Grupos sets the origin state, the environment, the issuer and the substitution flag, which
    // the discount texts, the payment and the settings read afterwards.
    void Executar() {
        ReducaoEstadual();
        Grupos();
        Valores();
        // Carries the row's amount for a voucher and for an ordinary ticket alike, unlike x_,
        // which is zero outside a voucher.
        bpe_.Valor.Intermediacao = Moeda("IntermediacaoValor");
        bpe_.Passagem.SequencialEmbarque = Inteiro("Sequencial");
        bpe_.TipoBilheteAcompanhante = modulo_.VerificaTipoBilheteAcompanhante(Inteiro("Id"));
        Configuracoes();
        InformacoesAdicionais();
    }

private:
    // ---- The packet row -------------------------------------------------------------------
    std::string Texto(const char* campo) const { return p_.FieldByName(campo).AsString(); }
    int32_t Inteiro(const char* campo) const { return p_.FieldByName(campo).AsInteger(); }
    Currency Moeda(const char* campo) const { return p_.FieldByName(campo).AsCurrency(); }
    TDateTime Data(const char* campo) const { return p_.FieldByName(campo).AsDateTime(); }
    bool Logico(const char* campo) const { return p_.FieldByName(campo).AsBoolean(); }
    // Changes the caller's packet row, not a copy, so later reads of the field, here or by the
    // caller, see the new value. Edit and Post must enclose the assignment.
    void Alterar(const char* campo, const platform::Variant& v) {
        p_.Edit();
        ForceFieldValueByName(p_, campo, v);
        p_.Post();
    }
    std::string TipoBilhete() const { return Texto("TipoBilhete"); }
    const TKaBPe_Passagem& Pass() const { return bpe_.Passagem; }

    // ---- State ICMS base reduction ---------------------------------------------------------
    void ReducaoEstadual() {
        // The row's own codes are the starting point: cst_ for the full-fare, courtesy and exempt
        // paths, cstParcial_ for the half benefit. A state reduction below replaces both.
        cst_ = Texto("BPeTipoCST_Codigo");
        cstParcial_ = Texto("BPeTipoCST_CodigoParcial");
        const std::string ufEmbarque = Texto("Embarque_UF");
        log_.Linha("Embarque UF: " + ufEmbarque);
        log_.Tempo();
        // The reduction is looked up just for trips that begin and end in the same state. An
        // interstate trip keeps the row's codes and an unreduced base.
        if (platform::SameText(ufEmbarque, Texto("Desembarque_UF"))) {
            auto pacote = platform::DataPacket::FromVariant(
                vendas_.ConsultarUFReducaoBaseCalculoICMS(ufEmbarque));
            // Without a row for the state nothing changes. With several, the first one decides.
            if (pacote->RowCount() > 0) {
                // The state's text (InformacaoAdicionalReducaoBaseCalculo) is read with the
                // rate but the document does not carry it.
                const Currency aliquota = Currency::FromPlainString(ReplaceAll(
                    pacote->Value(0, size_t(pacote->FieldIndexOf("AliquotaReducaoBaseCalculo"))).AsString(), ",",
                    "."));
                // A rate of zero or less counts as no reduction, which keeps the row's codes in
                // place.
                if (aliquota > Currency()) {
                    cst_ = "20";
                    cstParcial_ = "20";
                    // r_ is the share of the fare that stays taxable, not the share taken off.
                    // With 80, a fare of 100 has a base of 80 and Reducao reports a reduction of
                    // 20.
                    r_ = aliquota;
                    reducao_ = true;
                }
            }
        }
        // Written on every run, also when false, so that a value from a document filled earlier
        // does not remain.
        bpe_.ReducaoICMSRO = reducao_;
    }

    // ---- Descriptive groups ------------------------------------------------------------------
    void Grupos() {
        auto& id = bpe_.Identificacao;
        log_.Linha("Carregando FKaBPe.Identificacao...");
        id.Serie = Texto("ConsultaPublica");
        // The code comes as text and may have blanks around it, hence the Trim before the
        // conversion.
        id.CodigoUF = platform::StrToInt(platform::Trim(Texto("AgenciaAutorizada_CodigoIBGE")));
        id.TipoAmbiente = par_.AsInteger("BPeTipoAmbiente");
        id.Modelo = "63";
        id.ModalidadeTransporte = 1;
        // Sets the emission time and the time zone together, both taken from the boarding agency
        // and not from the selling one.
        HoraEFusoAgenciaEmbarque(Inteiro("Embarque_Id"), id.DataHoraEmissao, bpe_.TimeZone);
        // This is the starting value: 3 for a voucher, 1 otherwise. Reimpressao may replace it
        // with the type found in the access key.
        id.TipoEmissao = e_.eVoucher ? 3 : 1;
        // Substituicao changes this to 3 when the ticket replaces another one.
        id.TipoBPe = 0;
        id.VersaoAplicativo = "1.00";
        // Pago changes this to 2 for a type "15" ticket.
        id.PresencaComprador = 1;
        id.UFInicioViagem = Texto("Viagem_SeccInicioUF");
        id.CodigoInicioViagem = Texto("Viagem_SeccInicioIBGE");
        id.UFFimViagem = Texto("Viagem_SeccFimUF");
        id.CodigoFimViagem = Texto("Viagem_SeccFimIBGE");
        log_.Tempo();

        log_.Linha("Carregando FKaBPe.Agencia...");
        PreencherAgenciaBPe(bpe_, p_);
        // PreencherAgenciaBPe does not touch this flag; it comes from the entry data.
        bpe_.Agencia.OK = e_.AgenciaOK;
        log_.Tempo();

        log_.Linha("Carregando FKaBPe.Emitente...");
        PreencherEmitenteBPe(bpe_, p_);
        log_.Tempo();

        // Has to follow the identification block: Reimpressao reads the environment set there and
        // overrides its emission type, which would otherwise be written back to 1.
        if (e_.eReimpressao && !e_.eVoucher) {
            log_.Linha("Carregando dados para reeimpressão...");
            Reimpressao();
            log_.Tempo();
        }

        log_.Linha("Carregando FKaBPe.Passagem...");
        Passagem();
        log_.Tempo();
        Substituicao();

        log_.Linha("Carregando FKaBPe.Viagem...");
        Viagem();
        log_.Tempo();
    }

    // Rebuilds the authority's reply from the ticket row, so a reprint needs no new transmission.
    // If the key shows type 2, the contingency data of the identification is restored as well.
    void Reimpressao() {
        auto& resp = bpe_.Resposta;
        auto& id = bpe_.Identificacao;
        const std::string chave = Texto("ChaveAcesso");
        resp.ChaveAcesso = chave;
        resp.URLQRCode = TextoQRCodeBPe(Texto("URLQRCode"), chave, id.TipoAmbiente);
        resp.Protocolo = Texto("Protocolo");
        resp.DataHoraRecebimento = Data("DataHoraRegistroBPe");
        resp.Serie = platform::StrToInt(platform::Trim(Texto("Serie")));
        resp.Numero = platform::StrToInt64(platform::Trim(Texto("Bilhete")));
        // A ticket without a key keeps the reply fields just copied and the normal emission type.
        if (chave.empty()) return;
        // The 35th digit of the key is the emission type it was issued under.
        if (chave.size() < 35) throw platform::Exception("Chave de acesso inválida: " + chave);
        // substr counts from zero, so index 34 is the 35th digit. The length test before it
        // guarantees that the position exists.
        id.TipoEmissao = platform::StrToInt(chave.substr(34, 1));
        // Key, number and series go back into the identification for type 2 alone; other types
        // leave those fields as Grupos set them.
        if (id.TipoEmissao != 2) return;
        id.ChaveAcesso = chave;
        id.Numero = int32_t(resp.Numero);
        id.Serie = std::to_string(resp.Serie);
        // The moment the ticket was recorded serves as the start of contingency. It also replaces
        // the receipt time copied above, so both fields show the same instant.
        id.DataHoraEntradaContingencia = DataMaisHora(Data("DataRegistro"), Data("HoraRegistro"));
        id.JustificativaContingencia.clear();
        resp.DataHoraRecebimento = id.DataHoraEntradaContingencia;
        id.ViaImpressao = 1;
    }

    void Passagem() {
        PreencherPassagemBPe(modulo_, bpe_, p_, par_);
        // Holds the bare code, such as "11", while Passagem.TipoBilhete holds the code followed by
        // its description.
        bpe_.Passagem.TipoBilh = TipoBilhete();
        bpe_.Passagem.MensagemIntransferivel =
            Inteiro("TipoBilheteIntransferivel") == 1 ? "Este bilhete é intransferível" : "";
        DocumentoPassageiroBPe(bpe_.Passagem.Passageiro, Texto("Passageiro_NumeroDocto"),
                               Texto("Passageiro_OrgExpDocto"));
    }

    // Has three outcomes. Without a key, only the flag is cleared. With a key but no event type or
    // no protocol, key and protocol are stored and the ticket is not marked. With all three it
    // becomes a substitution, and Pagamento then uses form "99" when it has no payment rows.
    void Substituicao() {
        auto& s = bpe_.Substituicao;
        s.eSubstituicao = false;
        if (e_.AChaveAcesso.empty()) return;
        if (e_.ABPeTipoEvento != 0 && !e_.AProtocolo.empty()) {
            s.eSubstituicao = true;
            s.TipoSubstituicao = e_.ABPeTipoEvento;
            bpe_.Identificacao.TipoBPe = 3;
        }
        s.ChaveBilheteSubstituicao = e_.AChaveAcesso;
        s.Protocolo = e_.AProtocolo;
    }

    void Viagem() { PreencherViagemBPe(bpe_, p_); }

    // ---- Values, taxes and payments ------------------------------------------------------------
    void Valores() {
        auto& val = bpe_.Valor;
        const std::string tipo = TipoBilhete();
        // Zero outside a voucher, which lets the formulas below add x_ without testing for one.
        x_ = e_.eVoucher ? Moeda("IntermediacaoValor") : Currency();

        // Must come before TarifaTipo is read for liquida_. It makes a type "15" ticket count as
        // net whatever the row said.
        if (tipo == "15") Alterar("TarifaTipo", platform::Variant(std::string(kLiquida)));
        log_.Linha("Intermediação valor: " + FormatMoney(D(Moeda("IntermediacaoValor"))));
        log_.Linha("Carregando FKaBPe.Valor...");
        // A starting value: TipoDesconto replaces it with the calculated child fare for type "08".
        val.TarifaOriginal = Moeda("TarifaReal");
        log_.Linha("Tarifa Real: " + FormatMoney(D(val.TarifaOriginal)));
        log_.Linha("Tipo Bilhete: " + tipo);
        const std::string tarifaTipo = Texto("TarifaTipo");
        // A blank fare type counts as net, the same as "Líquida".
        liquida_ = tarifaTipo.empty() || EqualsIgnoreCase(tarifaTipo, kLiquida);

        // Needs liquida_ already set, and must run before the choice below, which depends on the
        // discount type and code it stores.
        TipoDesconto(tipo);
        log_.Linha("Tipo Desconto: " + std::to_string(val.TipoDesconto));
        log_.Linha("Código Desconto: " + val.CodigoDesconto);
        log_.Linha("Msg Desconto: " + val.Msg);
        log_.Linha("Tipo Mensagem: " + val.TipoMsg);
        log_.Linha("Tipo cortesia: " + Texto("TipoCortesia"));

        // The first matching case wins. Type "06" has discount type 4 and ends in Gratuidade. Type
        // "11" goes to MeioBeneficio if Tarifa is not zero and to Gratuidade if it is. Type "17"
        // outside "Funcionário" gets 99: with a discount code it is treated as paid, without one
        // as a courtesy.
        const int td = val.TipoDesconto;
        if (td == 0 || td == 1 || (td == 99 && !val.CodigoDesconto.empty()))
            Pago(tipo);
        else if ((td == 2 || td == 5 || td == 10) && Moeda("Tarifa") != Currency())
            MeioBeneficio();
        else if (tipo == "17")
            Cortesia();
        else if (tipo == "13")
            Bilhete13();
        else
            Gratuidade();
        log_.Linha("Tempo FKaBPe.Valor: " + log_.TempoEtapa());
        log_.Linha("Fim dos valores...");
        log_.IniciarEtapa();
        log_.Linha("Id........: " + Texto("Id"));
        log_.Linha("Codigo....: " + Texto("Codigo"));
        log_.Linha("Empresa...: " + Texto("Empresa"));
        log_.Linha("Modelo....: " + Texto("Modelo"));
        log_.Linha("Série.....: " + Texto("Serie"));
        log_.Linha("Bilhete...: " + Texto("Bilhete"));
        log_.Linha("");
    }

    // A null tipoMsg leaves TipoMsg as the component had it, whereas an empty string blanks it.
    void Beneficio(int tipo, const char* msg, const char* tipoMsg) {
        bpe_.Valor.TipoDesconto = tipo;
        bpe_.Valor.Msg = msg;
        if (tipoMsg) bpe_.Valor.TipoMsg = tipoMsg;
    }

    // Sorts the ticket into a discount type and sets the texts of the benefit. CodigoDesconto is
    // written in the last branch alone, and Valores looks at it just for type 99.
    void TipoDesconto(const std::string& tipo) {
        auto& val = bpe_.Valor;
        val.TipoDesconto = 0;
        if (tipo.empty()) return;
        if (IsOneOf(tipo, {"01", "02", "03", "07", "12", "15"}) ||
            modulo_.ImpressaoVenda().TipoBilheteAcaoPromocional(tipo)) {
            // These types get discount type 1 only on a net fare; otherwise they stay at 0. Pago
            // handles both values.
            if (liquida_) val.TipoDesconto = 1;
        } else if (tipo == "11" && Texto("Tipo") == "5") {
            // This narrower case of type "11" has to be tested before the general one, or the
            // latter would catch it.
            Beneficio(2, "AÇÃO MELHOR IDADE", "");
        } else if (tipo == "11") {
            // The text names the federal rule when origin and destination states differ and the
            // state rule when they are the same. Both states were filled by Grupos.
            Beneficio(2, "Bilhete de viagem do idoso",
                      Pass().OrigemUF != Pass().DestinoUF ? "FED-Idoso Lei 10.741" : "EST-Idoso Lei 1307");
        } else if (tipo == "08") {
            Beneficio(3, "Gratuidade de criança", "Criança Lei 2521");
            // Only the informed original fare changes. The totals in Gratuidade still use the
            // row's TarifaReal.
            val.TarifaOriginal = TarifaCrianca();
        } else if (tipo == "23") {
            Beneficio(3, "Gratuidade de criança", "Criança Lei 3006.2005");
        } else if (tipo == "06") {
            Beneficio(4, "Autorização de viagem - Passe livre", "Passe Lei 8.899");
        } else if (tipo == "18") {
            Beneficio(5, "Bilhete de viagem do estudante", "Lei 3948");
        } else if (tipo == "16" || tipo == "26") {
            Beneficio(8, "Transporte militar gratuito", nullptr);
        } else if (tipo == "09") {
            Beneficio(8, kMsgAuditores, kTipoMsgAuditores);
        } else if (tipo == "05") {
            Beneficio(9, "Passe livre empresarial", "Passe Lei 8.899");
        } else if (tipo == "10") {
            Beneficio(10, "Bilhete de viagem do jovem", "Lei 12.852");
        } else if (tipo == "17" && Texto("TipoCortesia") == "Funcionário") {
            Beneficio(8, kMsgAuditores, kTipoMsgAuditores);
        } else {
            val.TipoDesconto = 99;
            // A null discount leaves the code empty, which sends the ticket past Pago to the
            // courtesy, type "13" or gratuity rules.
            val.CodigoDesconto = p_.FieldByName("Desconto_Id").IsNull() ? std::string() : Texto("Desconto_Id");
        }
    }

    // The fare a child would pay on this trip, from the fare module.
    Currency TarifaCrianca() {
        // Builds a fare query as if the trip were being sold now: line, day, hour, ends and
        // vehicle come from the row, the agency and employee from the session.
        TTarifaDesconto t;
        const std::string categoria = Texto("Categoria");
        t.Linha_Codigo = Texto("Linha_Codigo");
        t.DataViagem = platform::DateOf(Data("Viagem_DataSaida"));
        t.DataSaida = t.DataViagem;
        // The sale time is the local time at the boarding agency, so a server in another time zone
        // does not shift the day used in the fare search.
        t.DataVenda = HoraLocalAgenciaEmbarque(Inteiro("Embarque_Id"));
        t.HoraSaida = platform::TimeOf(Data("Viagem_HoraSaida"));
        // Origin and boarding share one code, and so do destination and landing below: the fare is
        // sought for the stretch actually travelled.
        t.Origem_Codigo = t.Embarque_Codigo = Texto("Embarque_Codigo");
        t.Destino_Codigo = t.Desembarque_Codigo = Texto("Desembarque_Codigo");
        t.TipoVeiculo_Id = platform::StrToInt(categoria);
        t.BuscarLinhaEstadual = true;
        t.MostrarMsgErro = true;
        t.DescontoBusca.Tipos = "dtEfetivo";
        t.DescontoBusca.Horario_Sentido = Texto("Sentido");
        t.DescontoBusca.Agencia_Codigo = e_.Sessao.Seccionamento_Codigo;
        t.DescontoBusca.Funcionario_Id = e_.Sessao.Funcionario_Id;
        t.DescontoBusca.TipoVeiculo_Id = t.TipoVeiculo_Id;
        // The search writes its result back into t, and the sum below reads it from there.
        TTarifaCalculo(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).BuscarTarifaDesconto(t);
        // With a fare of 80, insurance 3, additional 2, resource discount 5 and effective discount
        // 40, the result is 40.
        return t.DescontoProgressivo.Tarifa + t.Seguro + t.Adicional - t.DescontoRecurso -
               t.DescontoProgressivo.DescEfetivo;
    }

    void Componente(const char* tipo, const char* descricao, Currency valor) {
        auto& c = bpe_.Valor.Componentes.Add();
        c.Tipo = tipo;
        c.Descricao = descricao;
        c.Valor = D(valor);
    }
    void ComponenteSeNaoZero(const char* tipo, const char* descricao, const char* campo) {
        // Tests for zero rather than for a positive amount, so a negative value would still be
        // listed. A zero charge produces no component.
        const Currency v = Moeda(campo);
        if (v != Currency()) Componente(tipo, descricao, v);
    }
    // Toll, other (ferry), boarding fee, insurance: a paid ticket's order.
    void ComponentesPagos() {
        ComponenteSeNaoZero("02", "Pedágio", "Pedagio");
        // This "Outros" is the amount in Balsa. The row's field named Outros is a tax percentage
        // and is used only in the tax groups.
        ComponenteSeNaoZero("99", "Outros", "Balsa");
        ComponenteSeNaoZero("03", "TaxaEmbarque", "TaxaEmbarque");
        ComponenteSeNaoZero("04", "Seguro", "Seguro");
    }
    // Boarding fee, insurance, toll, other: a gratuity's order.
    void ComponentesGratuitos() {
        ComponenteSeNaoZero("03", "TaxaEmbarque", "TaxaEmbarque");
        ComponenteSeNaoZero("04", "Seguro", "Seguro");
        ComponenteSeNaoZero("02", "Pedágio", "Pedagio");
        ComponenteSeNaoZero("99", "Outros", "Balsa");
    }

    Currency BaseTarifaria() {
        // The fare and its charges go in separately, together with the boarding state, and the tax
        // module answers with the base. The state reduction is applied by the callers, not here.
        return TTarifaTributos(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).ICMSBaseCalculoTarifario(
            Texto("Embarque_UF"), Moeda("Tarifa"), Moeda("TaxaEmbarque"), Moeda("Seguro"), Moeda("Pedagio"),
            Moeda("Balsa"));
    }
    std::string CST(const std::string& codigo) const { return codigo.empty() ? "00" : codigo; }
    void Reducao() {
        // The document wants the percentage taken off while r_ is the percentage kept: 80 becomes
        // 20. Without a reduction the field is left alone.
        if (reducao_) bpe_.Impostos.ICMS.PercentualReducaoBaseCalculo = D(Currency(100) - r_);
    }
    // A benefit without ICMS: base, value and rate 0.
    void ImpostoIsento() {
        // Shared by Gratuidade and Bilhete13. It must still fill the tax code and the other-taxes
        // fields, since a benefit is reported with zeros and not with a missing tax group.
        auto& im = bpe_.Impostos;
        im.Tipo = tpICMS;
        Reducao();
        im.ICMS.ValorBaseDeCalculo = 0;
        im.ICMS.Valor = 0;
        im.ICMS.Aliquota = 0;
        im.CST = CST(cst_);
        // OutrosVlr is already an amount, so it is only rounded. Pago instead works out the same
        // field from the Outros percentage.
        im.ICMS.ValorOutrosTributos = R(Moeda("OutrosVlr"));
        im.ICMS.PercentualOutrosTributos = R(Moeda("Outros"));
    }
    void LogTotais() {
        const auto& val = bpe_.Valor;
        log_.Linha("Valor total: " + FormatMoney(val.Total));
        log_.Linha("Total pago.: " + FormatMoney(val.Pago));
        log_.Linha("Troco......: " + FormatMoney(val.Troco));
        log_.Linha("Desconto...: " + FormatMoney(val.Desconto));
    }

    // Handles the tickets somebody pays for. It works out total, paid and discount, lists the
    // components, then taxes the fare and adds the payment. The order of the tests on type and
    // courtesy matters, because one ticket can satisfy several of them.
    void Pago(const std::string& tipo) {
        auto& val = bpe_.Valor;
        const Currency tarifa = Moeda("Tarifa");
        const Currency tarifaReal = Moeda("TarifaReal");
        // The charges that are paid on top of the fare, whatever discount the fare has.
        const Currency s = Moeda("Seguro") + Moeda("TaxaEmbarque") + Moeda("Adicional") + x_;
        const bool terceiro = Texto("TipoCortesia") == "Terceiro";
        // A negative discount on a type "15" ticket is set to zero in the row before it is read
        // below, so the totals and later readers agree.
        if (val.TipoDesconto == 1 && tipo == "15" && Moeda("DescontoValor") < Currency())
            Alterar("DescontoValor", platform::Variant(Currency()));
        const Currency desconto = Moeda("DescontoValor");

        Currency total, pago;
        if (val.TipoDesconto == 1 && tipo == "03") {
            total = pago = RoundTo(tarifa + s, -2);
        } else if (val.TipoDesconto == 1) {
            // The net fare already has the discount taken off, so it is added back for the total.
            // Fare 90, discount 10 and charges 5 give a total of 105, 95 paid and a discount of
            // 10.
            total = RoundTo(tarifa + desconto + s, -2);
            pago = RoundTo(tarifa + s, -2);
        } else if (tipo == "22") {
            // For type "22" the total starts from the full fare in TarifaReal, and the paid amount
            // from Tarifa.
            total = RoundTo(tarifaReal + s, -2);
            pago = RoundTo(tarifa + s, -2);
        } else if (terceiro) {
            // Here pago keeps its initial zero: the passenger pays nothing on a third-party
            // courtesy.
            total = RoundTo(tarifaReal + s, -2);
        } else {
            total = pago = RoundTo(tarifa + s, -2);
        }
        val.Total = D(total);
        val.Pago = D(pago);
        // The difference is skipped for a third-party courtesy, whose discount is set by the chain
        // that follows.
        if (!(val.TipoDesconto != 1 && tipo != "22" && terceiro)) val.Desconto = D(total - pago);

        // Overrides the difference computed above for special cases, and the first match wins. A
        // "Cheia" fare shows no discount even for type "22". Otherwise type "22" shows half of
        // TarifaReal, so 80 gives 40, and a third-party courtesy shows the whole of it.
        if (Texto("TarifaTipo") == "Cheia" || tipo == "03")
            val.Desconto = 0;
        else if (tipo == "22")
            val.Desconto = R(tarifaReal / Currency(2));
        else if (terceiro)
            val.Desconto = R(tarifaReal);
        else if (tipo == "14" || tipo == "17")
            val.Desconto = 0;

        val.Troco = 0;
        // A discount type with no amount behind it is dropped. This has to wait until the chain
        // above has settled the final discount.
        if ((val.TipoDesconto == 1 || val.TipoDesconto == 99) && val.Desconto == 0) val.TipoDesconto = 0;

        const Currency zero;
        // Type "15" is always net here and its negative discounts were set to zero, so two cases
        // remain: no discount, or one to add back to the fare.
        if (tipo == "15") {
            bpe_.Identificacao.PresencaComprador = 2;
            if (desconto == zero) {
                if (tarifa != zero) Componente("01", "Tarifa", tarifa + x_);
            } else if (desconto > zero) {
                Componente("01", "Tarifa", tarifa + desconto + x_);
            }
        } else if (liquida_ && desconto == zero) {
            if (tipo == "22" || terceiro) {
                // Types that start from the full fare list TarifaReal as the component, matching
                // the total computed above. A zero fare gets no component.
                if (tarifaReal != zero) Componente("01", "Tarifa", tarifaReal + x_);
            } else if (tarifa != zero) {
                Componente("01", "Tarifa", tarifa + x_);
            }
        } else if (liquida_) {
            if (tipo == "22" || terceiro) {
                if (tarifaReal != zero) Componente("01", "Tarifa", tarifaReal + x_);
            } else if (tipo == "14" || tipo == "03") {
                // For types "14" and "03" the discount is not added back, in line with a total
                // that was taken from Tarifa and a discount that was set to zero.
                Componente("01", "Tarifa", tarifa + x_);
            } else if (tipo == "17") {
                Componente("01", "Tarifa", tarifaReal + x_);
            } else {
                // Lists the fare before the discount. Fare 90 and discount 10 give a component of
                // 100, which with insurance of 5 makes up the total of 105.
                Componente("01", "Tarifa", tarifa + desconto + x_);
            }
        } else {
            // A fare that is not net is listed at its full value, with Tarifa standing in when
            // TarifaReal is zero.
            Componente("01", "Tarifa", (tarifaReal != zero ? tarifaReal : tarifa) + x_);
        }
        ComponentesPagos();

        auto& im = bpe_.Impostos;
        const Currency icms = Moeda("ICMS");
        const Currency outros = Moeda("Outros");
        im.Tipo = tpICMS;
        // The tax is first computed on the unreduced base. With a state reduction, just the ICMS
        // base and value are replaced below; rates, code and other taxes stay.
        Currency base = BaseTarifaria();
        im.ICMS.ValorBaseDeCalculo = D(base);
        im.ICMS.Valor = RPercentual(icms, base);
        im.ICMS.ValorOutrosTributos = RPercentual(outros, base);
        im.ICMS.Aliquota = R(icms);
        im.ICMS.PercentualOutrosTributos = R(outros);
        im.CST = CST(cst_);
        if (reducao_) {
            Reducao();
            // As the tax rule has it: a fare that is not net reduces only the discount.
            base = liquida_ ? CPercentual(r_, tarifa) : RoundTo(tarifaReal - desconto * r_ / Currency(100), -2);
            // With 80 kept, a net fare of 100 has a base of 80, and at 12 percent a tax of 9.60. A
            // fare that is not net, with TarifaReal 100 and discount 10, has a base of 100 - 8 =
            // 92 and a tax of 11.04.
            im.ICMS.ValorBaseDeCalculo = D(base);
            im.ICMS.Valor = RPercentual(icms, base);
        }
        // Comes last because the payment repeats the paid amount stored in Valor.
        Pagamento();
    }

    // In a half benefit Tarifa is the half the passenger pays, so the full fare is twice that.
    // Tarifa 50 with charges 7 gives a total of 107, 57 paid and a discount of 50. Valores calls
    // this only when Tarifa is not zero.
    void MeioBeneficio() {
        auto& val = bpe_.Valor;
        const Currency tarifa = Moeda("Tarifa");
        const Currency s = Moeda("Seguro") + Moeda("TaxaEmbarque") + Moeda("Adicional") + x_;
        const Currency total = RoundTo(tarifa * int64_t(2) + s, -2);
        const Currency pago = RoundTo(tarifa + s, -2);
        val.Total = D(total);
        val.Pago = D(pago);
        val.Desconto = R(total - pago);
        val.Troco = 0;
        // Shows the full fare, so that the components add up to the total and not to the paid
        // half.
        Componente("01", "Tarifa", tarifa * int64_t(2) + x_);
        ComponentesPagos();

        auto& im = bpe_.Impostos;
        const Currency icms = Moeda("ICMS");
        im.Tipo = tpICMS;
        // Uses the partial code, since half of the fare remains taxed. It is "20" when a state
        // reduction applies.
        im.CST = CST(cstParcial_);
        Currency base;
        if (reducao_) {
            Reducao();
            // With a reduction the base comes straight from the paid half, without asking the tax
            // module: 80 percent of 50 is 40.
            base = CPercentual(r_, tarifa);
        } else {
            base = BaseTarifaria();
        }
        im.ICMS.ValorBaseDeCalculo = D(base);
        im.ICMS.Valor = RPercentual(icms, base);
        im.ICMS.Aliquota = R(icms);
        im.ICMS.ValorOutrosTributos = R(Moeda("OutrosVlr"));
        Pagamento();
    }

    // IsentarGeral decides between two kinds of courtesy. If set, the whole total becomes
    // discount, nothing is paid and the tax is zero. If not, the total counts as paid, the
    // discount is zero and the tax is worked out normally.
    void Cortesia() {
        auto& val = bpe_.Valor;
        const bool geral = Logico("IsentarGeral");
        log_.Linha("Cortesia");
        log_.Linha("Isentar gera? " + SimNao(geral));
        const Currency tarifa = Moeda("Tarifa");
        const Currency tarifaReal = Moeda("TarifaReal");
        // Falls back to Tarifa when the row has no full fare, so the total does not shrink to the
        // charges alone.
        const Currency f = tarifaReal != Currency() ? tarifaReal : tarifa;
        const Currency total = f + Moeda("TaxaEmbarque") + Moeda("Adicional") + Moeda("Seguro") + x_;
        if (geral) {
            val.Total = R(total);
            val.Pago = 0;
            val.Desconto = val.Total;
        } else {
            log_.Linha("Isentar cobrança de impostos? " + SimNao(Logico("IsentarCobrancaImpostos")));
            val.Total = val.Pago = R(total);
            val.Desconto = val.Total - val.Pago;
        }
        val.Troco = 0;
        // A type "17" ticket outside "Funcionário" arrives with discount type 99 and no code. This
        // gives it the same type and texts that TipoDesconto gives to employees.
        if (val.TipoDesconto != 8) Beneficio(8, kMsgAuditores, kTipoMsgAuditores);
        if (geral)
            Componente("01", "Tarifa", f + x_);
        else
            Componente("01", tarifaReal != Currency() ? "TarifaReal" : "Tarifa", tarifa + x_);
        ComponentesGratuitos();

        auto& im = bpe_.Impostos;
        const Currency icms = Moeda("ICMS");
        im.Tipo = tpICMS;
        Reducao();
        if (geral) {
            im.ICMS.ValorBaseDeCalculo = 0;
            im.ICMS.Valor = 0;
        } else {
            const Currency base = BaseTarifaria();
            im.ICMS.ValorBaseDeCalculo = D(base);
            im.ICMS.Valor = RPercentual(icms, base);
        }
        // The rate is reported even when the base and value are zero, unlike in ImpostoIsento.
        im.ICMS.Aliquota = R(icms);
        im.CST = CST(cst_);
        im.ICMS.ValorOutrosTributos = R(Moeda("OutrosVlr"));
        im.ICMS.PercentualOutrosTributos = R(Moeda("Outros"));
        // A courtesy has one payment in form "01" and does not look at the payment rows. Under a
        // general exemption its value is zero.
        auto& pg = bpe_.Pagamento.Add();
        pg.Forma = "01";
        pg.Valor = val.Pago;
        LogTotais();
    }

    // Total and paid are the fare alone: boarding fee, insurance, toll and intermediation do not
    // enter. It is also the one path that can write several payments, one for each payment row.
    void Bilhete13() {
        auto& val = bpe_.Valor;
        const Currency tarifa = Moeda("Tarifa");
        val.Total = val.Pago = R(tarifa);
        val.Desconto = 0;
        val.Troco = 0;
        LogTotais();
        Componente("01", "Tarifa", tarifa);
        ImpostoIsento();
        // Without a payment packet there are no rows, so no payment (as an empty packet).
        if (!e_.Pagamento || !e_.Pagamento->Active()) return;
        for (e_.Pagamento->First(); !e_.Pagamento->Eof(); e_.Pagamento->Next()) {
            const std::string forma = e_.Pagamento->FieldByName("Forma").AsString();
            auto& pg = bpe_.Pagamento.Add();
            // The form is recognised by its exact description, accents included, and a description
            // not listed becomes "99". Forma_Id is not used here, in contrast to Pagamento.
            pg.Forma = forma == "Dinheiro"            ? "01"
                       : forma == "Cartão de crédito" ? "03"
                       : forma == "Cartão de débito"  ? "04"
                                                      : "99";
            pg.Valor = e_.Pagamento->FieldByName("ValorPago").AsCurrency().ToDouble();
        }
    }

    // The fare is waived and the charges are still due. Outside a voucher, a fare of 100 with
    // charges of 8 gives a total of 108, 8 paid and a discount of 100.
    void Gratuidade() {
        auto& val = bpe_.Valor;
        const Currency tarifaReal = Moeda("TarifaReal");
        const Currency extras = Moeda("TaxaEmbarque") + Moeda("Adicional") + Moeda("Seguro");
        val.Total = R(tarifaReal + extras + x_);
        val.Pago = R(extras + x_);
        val.Desconto = R(tarifaReal + x_);
        val.Troco = 0;
        LogTotais();
        Componente("01", "Tarifa", tarifaReal + x_);
        ComponentesGratuitos();
        ImpostoIsento();
        // The intermediation stays out of a gratuity's payment.
        auto& pg = bpe_.Pagamento.Add();
        pg.Forma = "01";
        pg.Valor = D(extras);
    }

    // Exactly one payment of a paid ticket or a half benefit.
    void Pagamento() {
        // The paid amount was stored by Pago or MeioBeneficio just before. It is the value of the
        // payment unless the substitution case below replaces it.
        const double pago = bpe_.Valor.Pago;
        auto& pg = bpe_.Pagamento.Add();
        pg.Valor = pago;
        // The form used when no payment rows are there to tell: "99" for a substitution, "01"
        // otherwise.
        const char* semPacote = bpe_.Substituicao.eSubstituicao ? "99" : "01";
        // A packet that was given but never opened is treated like no packet, so its cursor and
        // fields are not touched.
        platform::DataSet* pac = e_.Pagamento && e_.Pagamento->Active() ? e_.Pagamento : nullptr;
        if (!pac) {
            pg.Forma = semPacote;
            return;
        }
        // When the ticket replaces another, the old ticket is the means of payment. The form is
        // "99", the amount is rebuilt from the fare and charges without intermediation, and the
        // old ticket is identified. This is tested before the empty packet, so it holds without
        // rows too.
        if (e_.Dados.SubstituicaoDeVoucherOuBPe || e_.Dados.SubstituicaoPorTrocaDeEmpresa) {
            pg.Forma = "99";
            pg.Valor = R(Moeda("Tarifa") + Moeda("Seguro") + Moeda("TaxaEmbarque") + Moeda("Adicional"));
            const TMSGPA50& sub = e_.Dados.PassagemSubstituida;
            auto& ps = bpe_.PassagemSubstituida;
            ps.BilheteCodigo = sub.Codigo;
            ps.BilheteModelo = sub.Modelo;
            ps.BilheteSerie = sub.Serie;
            ps.BilheteNumero = sub.Bilhete;
            ps.DataHoraVenda = DataMaisHora(sub.Venda, sub.Hora);
            ps.FormaPagamento = e_.Dados.PassagemSubstituidaFormaPagamento;
            return;
        }
        if (pac->IsEmpty()) {
            pg.Forma = semPacote;
            return;
        }
        pac->First();
        // Several payments are merged into one "99" with the whole amount: 60 in cash and 40 by
        // card become a single payment of 100, without card data. A row with ALP_Id of 1 or more
        // is treated the same way.
        if (Inteiro("ALP_Id") >= 1 || pac->RecordCount() >= 2) {
            pg.Forma = "99";
            return;
        }
        bool cartao = false;
        // The numeric id decides when it is known. An id of 0 falls back to the description of the
        // form.
        switch (const int32_t id = pac->FieldByName("Forma_Id").AsInteger()) {
        case 10: pg.Forma = "01"; break;
        case 14: pg.Forma = "03"; cartao = true; break;
        case 15: pg.Forma = "04"; cartao = true; break;
        case 0: {
            const std::string forma = pac->FieldByName("Forma").AsString();
            // With no id, a form other than "Dinheiro" also gets the card group filled below, even
            // if its code is "99".
            cartao = forma != "Dinheiro";
            pg.Forma = forma == "Dinheiro"            ? "01"
                       : forma == "Cartão de débito"  ? "04"
                       : forma == "Cartão de crédito" ? "03"
                                                      : "99";
            break;
        }
        default: (void)id; pg.Forma = "99"; break;
        }
        if (!cartao) return;
        pg.Cartao.TipoIntegracao = 1;
        // Takes the issuer's number, which is why the issuer group has to be filled before the
        // values.
        pg.Cartao.CNPJ = bpe_.Emitente.CNPJ;
        pg.Cartao.Valor = pago;
        pg.Cartao.Bandeira = pac->FieldByName("Bandeira_Id").AsInteger();
        pg.Cartao.Autorizacao = pac->FieldByName("CodigoAutorizacao").AsString();
    }

    // ---- Component settings ------------------------------------------------------------------
    void Configuracoes() {
        log_.Linha("Configurações de impressão e URL QRCode...");
        TParametrosBPe& par = par_;
        bpe_.Usuario_Id = e_.Sessao.Usuario_Id;
        bpe_.Log = e_.DadosEmisao.Log;
        bpe_.SalvarXML = e_.DadosEmisao.SalvarXML;
        bpe_.SalvarJSON = e_.DadosEmisao.SalvarJSON;
        bpe_.MetodoSSL = e_.DadosEmisao.MetodoSSL;
        // The boarding message belongs to trips that start in RO. Other origins get an empty text,
        // which also clears one left from an earlier document.
        bpe_.VOUCHERMsgQRCodeEmbarqueRO = platform::SameText(Pass().OrigemUF, "RO")
                                              ? par.AsString("VOUCHERMsgQRCODEEmbarqueRO")
                                              : std::string();
        // The path is simply joined, so it relies on ExeFolder() ending with a separator.
        bpe_.ArquivoDABPe = ExeFolder() + "Report/DABPE.fr3";
        bpe_.PastaImpressos = ConfigLocal().GetBPe_PastaImpressos();
        // Environment 1 selects the production address and any other value the test one. Grupos
        // must have set the environment first.
        bpe_.URLQRCodeVoucher = par.AsString(bpe_.Identificacao.TipoAmbiente == 1 ? "URLQrCodeVoucherProducao"
                                                                                  : "URLQrCodeVoucherHomologacao");
        log_.Tempo();
    }

    // ---- Texts for the tax authority and the taxpayer ------------------------------------------
    void InformacoesAdicionais() {
        // Texts already stored for the ticket are reused and end the method, so a reprint repeats
        // what was first issued. Otherwise they are composed in order (configured text, benefit
        // data, fiscal lines), stored, and found by the next run.
        auto& info = bpe_.InformacoesAdicionais;
        const int32_t id = Inteiro("Id");
        log_.Linha("Função: ExisteInformacaoComplementarBPe...");
        // The texts come with the answer to whether they are stored.
        std::string fisco, contribuinte;
        if (modulo_.BPe_LerInformacaoAdicional(id, fisco, contribuinte)) {
            log_.Tempo();
            log_.Linha("Função: RetornaInformacaoAdicionalBPe...");
            info.Fisco = platform::Trim(fisco);
            info.Contribuinte = platform::Trim(contribuinte);
            log_.Tempo();
            return;
        }
        log_.Tempo();
        TParametrosBPe& par = par_;
        info.Contribuinte = par.AsString("InformacoesAdicionaisVoucherBPe");
        // The line break is added only after a text that is not blank, so the composed text does
        // not start with an empty line.
        std::string t = platform::Trim(info.Contribuinte).empty() ? std::string() : info.Contribuinte + kCRLF;
        if (IsOneOf(TipoBilhete(), {"06", "22", "10", "11"}))
            t += modulo_.RetornaDadosBeneficioPassageiro(id) + kCRLF;
        const int32_t dav = Inteiro("NumeroDAV");
        // Ten digits with leading zeros: 123 becomes 0000000123. Zero or less means there is no
        // number, and the #DAV line is then left out.
        bpe_.Passagem.NumeroDAV = dav > 0 ? PadZerosInt(dav, 10) : std::string();

        const std::string& uf = Pass().OrigemUF;
        // The state is searched for as a piece of the configured list. The empty test comes first
        // because searching for an empty string always succeeds and would enable the block for a
        // ticket without an origin state.
        if (!uf.empty() && par.AsString("HabilitaPAFBPeUF").find(uf) != std::string::npos &&
            platform::Trim(Texto("Modelo")).substr(0, 3) == "BPE") {
            log_.Linha("Grava informações adicionais...");
            if (!bpe_.Passagem.NumeroDAV.empty()) {
                if (!t.empty()) t += kCRLF;
                t += "#DAV" + bpe_.Passagem.NumeroDAV;
            }
            double x = 0, y = 0;
            platform::rpc::ServerModule::Create<TSMPrincipal>()->RetornaGeoLocalizacaoSeccionamento(Pass().OrigemCodigo,
                                                                                                    x, y);
            if (!t.empty()) t += kCRLF;
            // Writes up to 15 significant digits with a decimal point and no trailing zeros, so
            // the comma can separate the two coordinates: -15.5 and -56.25 become
            // #GPS-15.5,-56.25.
            t += fmt::format("#GPS{:.15g},{:.15g}", x, y);
            t += std::string(kCRLF) + "#MD5" + kPAFBPeMD5;
            log_.Tempo();
        }
        // Removes the line break left at the end when no fiscal line follows the configured or
        // benefit text.
        info.Contribuinte = platform::Trim(t);
        info.Fisco.clear();
        // Nothing is stored when both texts are empty.
        if (!info.Fisco.empty() || !info.Contribuinte.empty())
            modulo_.BPe_GravaInformacaoAdicional(id, info.Fisco, info.Contribuinte);
    }

    TSMBPe& modulo_;
    TEntradaDocumentoBPe& e_;
    // Refers to the row in the entry data, so the changes made by Alterar outlive this object.
    platform::MemTable& p_;
    TKaBPE& bpe_;
    TLogEmissaoBPe& log_;
    // Stands in when the caller passes no parameter set; par_ refers to this one or to the
    // caller's.
    TParametrosBPe proprios_;
    TParametrosBPe& par_;
    TConsultasVenda& vendas_;

    // Set by ReducaoEstadual and empty if the row has no code; CST() turns an empty code into
    // "00".
    std::string cst_, cstParcial_;
    bool reducao_ = false;
    // Percentage of the fare that remains taxable; meaningful only while reducao_ is true.
    Currency r_;
    bool liquida_ = true;
    // Intermediation to add to the totals and to the fare component, set at the start of Valores.
    Currency x_;
};

}  // namespace

// The log is written out on success and on failure alike, so a failed issue leaves its trace too.
void PreencherDocumentoBPeVenda(TSMBPe& modulo, TEntradaDocumentoBPe& entrada, TKaBPE& bpe, TLogEmissaoBPe& log) {
    try {
        TPreenchimento(modulo, entrada, bpe, log).Executar();
    } catch (...) {
        // A failure to write the log is swallowed here so that it cannot take the place of the
        // original error, which is then rethrown. On the successful path a log error does reach
        // the caller.
        try {
            log.Descarregar();
        } catch (...) {
        }
        throw;
    }
    log.Descarregar();
}

// The inner SELECT turns an unknown agency into NULL before the function is called. If no time
// comes back, the server's time is used.
platform::TDateTime HoraLocalAgenciaEmbarque(int32_t Embarque_Id) {
    platform::Query q(bpe_modulo::Gravacao());
    q.SetSQL("SELECT Func_HoraLocalSecc((SELECT Id FROM Seccionamento WHERE Id = :Id), CURRENT_TIMESTAMP) AS DataHora");
    q.ParamByName("Id").SetAsInteger(Embarque_Id);
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull()) return Servidor().GetDataHoraServidor();
    return q.Fields(0).AsDateTime();
}

int32_t FusoHorarioAgenciaEmbarque(int32_t Embarque_Id) {
    platform::Query q(bpe_modulo::Gravacao());
    q.SetSQL(
        "SELECT UF.TimeZone FROM UF JOIN Localidade ON Localidade.UF_Id = UF.Id JOIN Seccionamento ON "
        "Seccionamento.Localidade_Id = Localidade.Id WHERE Seccionamento.Id = :Id ");
    q.ParamByName("Id").SetAsInteger(Embarque_Id);
    q.Open();
    // An agency without a linked locality and state yields no row because of the inner joins, and
    // the answer is then 0.
    return q.Eof() ? 0 : q.FieldByName("TimeZone").AsInteger();
}

// Answers the two functions above in one round trip. The outer SELECT has no FROM and so always
// returns one row, which is why there is no test for the end of the data. LIMIT 1 keeps the zone
// subquery to a single value.
void HoraEFusoAgenciaEmbarque(int32_t Embarque_Id, platform::TDateTime& hora, int32_t& fuso) {
    platform::Query q(bpe_modulo::Gravacao());
    q.SetSQL(
        "SELECT Func_HoraLocalSecc((SELECT Id FROM Seccionamento WHERE Id = :Id), CURRENT_TIMESTAMP) AS DataHora, "
        "(SELECT UF.TimeZone FROM UF JOIN Localidade ON Localidade.UF_Id = UF.Id JOIN Seccionamento ON "
        "Seccionamento.Localidade_Id = Localidade.Id WHERE Seccionamento.Id = :Id LIMIT 1) AS TimeZone");
    q.ParamByName("Id").SetAsInteger(Embarque_Id);
    q.Open();
    hora = q.Fields(0).IsNull() ? Servidor().GetDataHoraServidor() : q.Fields(0).AsDateTime();
    fuso = q.Fields(1).AsInteger();  // no agency, state or zone: 0
}

// Copies the agency columns of the row. Agencia.OK is left to the caller, since the row does not
// say whether the registration is complete.
void PreencherAgenciaBPe(TKaBPE& bpe, const platform::DataSet& linha) {
    auto T = [&](const char* c) { return linha.FieldByName(c).AsString(); };
    auto& ag = bpe.Agencia;
    ag.RazaoSocial = T("AgenciaEmitente_RazaoSocial");
    ag.CNPJ = T("AgenciaEmitente_CNPJ");
    ag.Endereco.Logradouro = T("AgenciaEmitente_Endereco");
    ag.Endereco.NomeMunicipio = T("AgenciaEmitente_Localidade");
    ag.Endereco.UF = T("AgenciaEmitente_UF");
    ag.Endereco.Numero = linha.FieldByName("AgenciaEmitente_EnderecoNumero").AsInteger();
    ag.Endereco.Bairro = T("AgenciaEmitente_EnderecoBairro");
    ag.Endereco.CodigoMunicipio = T("AgenciaEmitente_CodigoIBGE");
}

// Copies the issuer columns of the row. The CNPJ set here is used again by the card payment group.
void PreencherEmitenteBPe(TKaBPE& bpe, const platform::DataSet& linha) {
    auto T = [&](const char* c) { return linha.FieldByName(c).AsString(); };
    auto& em = bpe.Emitente;
    em.CNPJ = T("EmpresaEmitente_CNPJ");
    em.InscricaoEstadual = T("EmpresaEmitente_IE");
    em.RazaoSocial = T("EmpresaEmitente_RazaoSocial");
    em.NomeFantasia = T("EmpresaEmitente_NomeFantasia");
    em.InscricaoMunicipal = T("EmpresaEmitente_IM");
    em.Endereco.Logradouro = T("EmpresaEmitente_Logradouro");
    em.Endereco.Numero = linha.FieldByName("EmpresaEmitente_Numero").AsInteger();
    em.Endereco.Bairro = T("EmpresaEmitente_Bairro");
    em.Endereco.NomeMunicipio = T("EmpresaEmitente_Municipio");
    em.Endereco.CodigoMunicipio = T("EmpresaEmitente_CodigoIBGE");
    em.Endereco.UF = T("EmpresaEmitente_UF");
    em.Endereco.CEP = T("EmpresaEmitente_CEP");
    em.CNAE = linha.FieldByName("EmpresaEmitente_CNAE").AsInteger();
    em.CRT = linha.FieldByName("EmpresaEmitente_CRT").AsInteger();
    em.TAR = T("EmpresaEmitente_TAR");
}

// For callers without a parameter set: reads the four parameters the texts need and passes them
// on.
void PreencherMensagensPassagemBPe(TKaBPE& bpe, const std::string& tipo) {
    TParametrosBPe par{"DadosContatoProconMT", "InformacaoSAC", "PercentMultaRemarcacao", "SiteEmpresa"};
    PreencherMensagensPassagemBPe(bpe, tipo, par);
}

// Passagem.OrigemUF must be filled beforehand, because the consumer office text depends on it. The
// other texts come from parameters and the ticket type.
void PreencherMensagensPassagemBPe(TKaBPE& bpe, const std::string& tipo, TParametrosBPe& par) {
    auto& ps = bpe.Passagem;
    const std::string& procon = par.AsString("DadosContatoProconMT");
    // Shown only for trips that start in MT and only when configured; otherwise the field is
    // emptied.
    ps.MensagemProcon = platform::SameText(ps.OrigemUF, "MT") && !procon.empty() ? procon : std::string();
    ps.InformacaoSAC = par.AsString("InformacaoSAC");
    ps.MensagemRemarcacao.clear();
    // The percentage is tested as a number but printed as the text that was configured, so its
    // decimal format appears unchanged. At zero or less the message stays empty, having been
    // cleared above.
    if (par.AsFloat("PercentMultaRemarcacao") > 0)
        ps.MensagemRemarcacao =
            "A partir de 3 (três) horas antes do horário do início da viagem até a data de validade do bilhete, "
            "faculta-se à transportadora efetuar a cobrança de até " +
            par.AsString("PercentMultaRemarcacao") + "% do valor da tarifa a título de remarcação";
    ps.MensagemDireitosDeveres =
        "Mais informação sobre direitos e deveres dos passageiros podem ser consultados no Guia de Orientação aos "
        "Passageiros ";
    const std::string& site = par.AsString("SiteEmpresa");
    if (!site.empty()) ps.MensagemDireitosDeveres += site + "/guia-do-passageiro";
    // The listed types are warned that a late passenger loses the benefit. Types outside the list,
    // such as "10" and "18", get the general notice.
    ps.MensagemEmbarque =
        IsOneOfIgnoreCase(tipo, {"05", "06", "08", "09", "11", "17", "22"})
            ? "O passageiro deve comparecer ao ponto de embarque até 30 (trinta) minutos antes da hora do "
              "embarque, o não comparecimento acarretará na perda deste benefício"
            : "O horário de apresentação para embarque deverá ser de 30 (trinta) minutos antes do horário de "
              "início da viagem do passageiro";
}

void PreencherViagemBPe(TKaBPE& bpe, const platform::DataSet& linha) {
    auto T = [&](const char* c) { return linha.FieldByName(c).AsString(); };
    auto& v = bpe.Viagem;
    v.CodigoLinha = T("Linha_Codigo");
    v.DescricaoLinha = T("Linha_Descricao");
    v.PrefixoLinha = T("Linha_Prefixo");
    v.CodigoLinhaPassagem = T("Linha_Passagem_Codigo");
    v.DescricaoLinhaPassagem = T("Linha_Passagem_Descricao");
    v.TipoViagem = T("Viagem_Tipo");
    v.TipoServicoCategoria = linha.FieldByName("BPeTipoServico_Codigo").AsInteger();
    v.TipoServicoDescricao = T("BPeTipoServico_Descricao");
    v.Plataforma = T("Viagem_Plataforma");
    v.DataHoraViagem = DataMaisHora(linha.FieldByName("Viagem_DataSaida").AsDateTime(),
                                    linha.FieldByName("Viagem_HoraSaida").AsDateTime());
    v.Poltrona = T("Poltrona");
    v.Sentido = T("Sentido");
    v.Acomodacao = 1;
    v.TipoTrecho = 1;
    // Boarding later than the departure: at an intermediate stop, subject to delay.
    const platform::Field& saida = linha.FieldByName("Viagem_HoraSaida");
    // A missing hour is compared too: both missing counts as equal, and just one missing counts as
    // different.
    const platform::Field& embarque = linha.FieldByName("Embarque_ViagemHora");
    const bool iguais = saida.IsNull() || embarque.IsNull()
                            ? saida.IsNull() == embarque.IsNull()
                            : double(saida.AsDateTime()) == double(embarque.AsDateTime());
    // Any difference sets the flag: a departure at 08:00 with boarding at 09:30 gives 1, equal
    // hours give 0.
    v.SujeitoAtraso = iguais ? 0 : 1;
}

void NumerosFiscaisBPe(TKaBPE& bpe, TConsultasVenda& vendas, int32_t Passagem_Id) {
    const int32_t cce = vendas.RetornaNumeroCCE(Passagem_Id);
    const int32_t dav = vendas.RetornaNumeroDAV(Passagem_Id);
    // Six digits here and ten in the line below: 42 becomes 000042. Zero or less empties the
    // field, so no number of an earlier ticket remains.
    bpe.Passagem.NumeroCCE = cce > 0 ? PadZerosInt(cce, 6) : std::string();
    bpe.Passagem.NumeroDAV = dav > 0 ? PadZerosInt(dav, 10) : std::string();
}

// Switches the document to contingency. Resposta must already hold the key, series, number and
// reason, since they are copied from it to the identification, and series and number also to the
// ticket, so both parts show the same values.
void AplicarContingenciaBPe(TKaBPE& bpe, platform::TDateTime agora) {
    auto& id = bpe.Identificacao;
    id.TipoEmissao = 2;
    id.DataHoraEntradaContingencia = agora;
    id.JustificativaContingencia = bpe.Resposta.Motivo;
    id.ChaveAcesso = bpe.Resposta.ChaveAcesso;
    id.Serie = std::to_string(bpe.Resposta.Serie);
    id.Numero = int32_t(bpe.Resposta.Numero);
    // The same instant is used for the start of contingency and for the receipt, so the two times
    // cannot drift apart.
    bpe.Resposta.DataHoraRecebimento = agora;
    bpe.Passagem.BilheteSerie = std::to_string(bpe.Resposta.Serie);
    bpe.Passagem.BilheteNumero = std::to_string(bpe.Resposta.Numero);
}

// For callers without a parameter set of their own: reads the four message parameters and calls
// the full version.
void PreencherPassagemBPe(TSMBPe& modulo, TKaBPE& bpe, const platform::DataSet& linha) {
    TParametrosBPe par{"DadosContatoProconMT", "InformacaoSAC", "PercentMultaRemarcacao", "SiteEmpresa"};
    PreencherPassagemBPe(modulo, bpe, linha, par);
}

// Fills the ticket from the row and ends with the passenger's name, CPF and telephone. The
// identity document is not set here; DocumentoPassageiroBPe does that separately.
void PreencherPassagemBPe(TSMBPe& modulo, TKaBPE& bpe, const platform::DataSet& linha, TParametrosBPe& par) {
    auto T = [&](const char* c) { return linha.FieldByName(c).AsString(); };
    auto& ps = bpe.Passagem;
    const std::string tipo = T("TipoBilhete");
    ps.PassagemId = linha.FieldByName("Id").AsInteger();
    ps.Tipo = T("Tipo");
    ps.TipoBilhete = tipo + " - " + TEventoLinha(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).TipoBilhete_Descricao(tipo);
    ps.AgenteEmissao = T("AgenteEmitente_Codigo") + " - " + T("AgenteEmitente_Nome");
    ps.BilheteCodigo = T("Codigo");
    ps.BilheteModelo = platform::Trim(T("Modelo"));
    ps.BilheteSerie = platform::Trim(T("Serie"));
    ps.BilheteNumero = T("Bilhete");
    ps.OrigemCodigo = T("Embarque_Codigo");
    ps.OrigemDescricao = T("Embarque_Nome");
    ps.OrigemUF = T("Embarque_UF");
    ps.DestinoCodigo = T("Desembarque_Codigo");
    ps.DestinoDescricao = T("Desembarque_Nome");
    ps.DestinoUF = T("Desembarque_UF");
    // Needs the two stop codes assigned above, and writes its answers straight into the last two
    // fields.
    modulo.CodigosInstalacaoANTT(ps.OrigemCodigo, ps.DestinoCodigo, ps.OrigemCodigoInstalacaoANTT,
                                 ps.DestinoCodigoInstalacaoANTT);
    ps.DataHoraEmbarque = DataMaisHora(linha.FieldByName("Embarque_ViagemData").AsDateTime(),
                                       linha.FieldByName("Embarque_ViagemHora").AsDateTime());
    ps.VendaBilheteMensagem = T("VendaBilheteMensagem");
    // Must follow the assignment of OrigemUF, which decides one of the messages.
    PreencherMensagensPassagemBPe(bpe, tipo, par);
    auto& pa = ps.Passageiro;
    pa.CPF = T("Passageiro_CPF");
    pa.Nome = T("Passageiro_Nome");
    pa.Telefone = T("Passageiro_Telefone");
}

void DocumentoPassageiroBPe(TKaBPe_Passageiro& pa, const std::string& documento, const std::string& tipo) {
    // Punctuation is dropped by default: "12.345.678-9" becomes "123456789".
    pa.NumeroDocumento = DigitsOnly(documento);
    if (tipo == "RG") {
        pa.TipoDocumento = 1;
    } else if (tipo == "PASSAP") {
        pa.TipoDocumento = 3;
        // A passport number can contain letters, so the original text is put back in place of the
        // digits.
        pa.NumeroDocumento = documento;
    } else if (tipo == "CNH") {
        pa.TipoDocumento = 4;
    } else {
        // A kind of document that is not recognised, including an empty one, gets code 5 and keeps
        // just its digits.
        pa.TipoDocumento = 5;
    }
}

// This and the two functions below expose the file's private helpers, so code elsewhere can round
// and join times exactly as the sale document does.
double CentavosBPe(Currency v) { return R(v); }
Currency PercentualBPe(Currency taxa, Currency base) { return CPercentual(taxa, base); }
TDateTime DataMaisHoraBPe(TDateTime data, TDateTime hora) { return DataMaisHora(data, hora); }

// An address that already carries a key is returned untouched, so calling this twice does not
// append the parameters again. Otherwise key K in environment 1 adds "?chBPe=K&tpAmb=1" to the
// base.
std::string TextoQRCodeBPe(const std::string& base, const std::string& chave, int32_t tipoAmbiente) {
    if (base.find("?chBPe=") != std::string::npos) return base;
    return base + "?chBPe=" + chave + "&tpAmb=" + std::to_string(tipoAmbiente);
}

// Builds the same text inside a query, which must supply the aliases i and ws. A null or blank key
// gives the bare address. The IFNULL calls are needed because CONCAT returns NULL as soon as one
// part is NULL.
const char* const kSqlTextoQRCodeBPe =
    "IF(IFNULL(TRIM(i.ChaveAcesso), '') = '', ws.URLQRCode, "
    "   CONCAT(IFNULL(ws.URLQRCode, ''), '?chBPe=', TRIM(i.ChaveAcesso), '&tpAmb=', "
    "          IFNULL((SELECT TRIM(x.Valor) FROM VRK.Parametro x WHERE x.Nome = 'BPeTipoAmbiente' LIMIT 1), '')))";

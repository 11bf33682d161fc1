// uBPeDocumentoConversao: see the header.
#include "bpe/uBPeDocumentoConversao.h"

#include <cctype>

#include <fmt/format.h>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "bpe/KaBPe.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uConexoesSessao.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoUF.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"
#include "host/uDadosReferencia.h"

using platform::Currency;
using platform::TDateTime;

namespace {

const char* const kConvDocCRLF = "\r\n";
const char* const kConvDocMsgAuditores = "Passe livre auditores e Agente de trabalho";
const char* const kConvDocTipoMsgAuditores = "Passe DEC. 4.552";


class TConvDocPreenchimento {
public:
    TConvDocPreenchimento(TSMBPe& modulo, TEntradaConversaoBPe& e, TKaBPE& bpe, TLogConversaoBPe& log)
        : modulo_(modulo), e_(e), bpe_(bpe), log_(log), q_(bpe_modulo::Gravacao()) {}

    void Executar() {
        // The id goes to the procedure as text, bound.
        q_.SetSQL("CALL Proc_ConsDadosVendaBPe_Passagem(:Id)");
        q_.ParamByName("Id").SetAsString(std::to_string(e_.Passagem_Id));
        q_.Open();
        log_.Passo("Proc_ConsDadosVendaBPe_Passagem");
        if (q_.IsEmpty()) throw platform::Exception("Passagem não encontrada: " + std::to_string(e_.Passagem_Id));
        const TParametro& par = ParametroGlobal();
        outros_ = Currency::FromDouble(par.AsFloat("OutrosTributos"));
        icms_ = Currency::FromDouble(
            TEventoUF(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).ICMSUFEquivalencia_Seccionamento(T("CodOrig"), T("CodDes")));

        auto& id = bpe_.Identificacao;
        const int32_t ambiente = par.AsInteger("BPeTipoAmbiente");
        id.TipoAmbiente = ambiente;
        bpe_.URL = par.AsString(ambiente == 1 ? "ApiBPeHostProducao" : "ApiBPeHostHomologacao");

        e_.AvisoAgencia = TSMBPe::AvisoCadastroAgencia([&](const char* c, bool numero) {
            const platform::Field& f = q_.FieldByName(c);
            return f.IsNull() || (numero ? f.AsInteger() == 0 : f.AsString().empty());
        });
        bpe_.Agencia.OK = e_.AvisoAgencia.empty();

        bpe_.LimparDadosClasse();
        // The document may carry the agency group only when the check above passed.
        const bool agenciaOK = e_.AvisoAgencia.empty();
        bpe_.Agencia.OK = agenciaOK;
        bpe_.DadosVenda.VendaItemBPe_Id = I("VendaItem_Id");
        bpe_.DadosVenda.Venda_Id = e_.Venda_Id;
        voucher_ = EqualsIgnoreCase(platform::Trim(T("Modelo")), "VOUCHER");

        Tributacao();
        Identificacao();
        AgenciaEmitente();
        Passagem();
        BPeExistente();
        Substituicao();
        Viagem();
        TipoDesconto();
        Valores();
        ICMS();
        Pagamentos();
        TaxaVirtual();
        bpe_.TipoBilheteAcompanhante = modulo_.VerificaTipoBilheteAcompanhante(I("Id"));
        bpe_.Usuario_Id = e_.Sessao->Usuario_Id;
        bpe_.SalvarXML = true;
        bpe_.SalvarJSON = true;
        bpe_.VOUCHERMsgQRCodeEmbarqueRO = platform::SameText(bpe_.Passagem.OrigemUF, "RO")
                                              ? par.AsString("VOUCHERMsgQRCODEEmbarqueRO")
                                              : std::string();
        InformacoesAdicionais();
    }

private:
    std::string T(const char* c) const { return bpe_modulo::TextoOuVazio(q_.FieldByName(c)); }
    int32_t I(const char* c) const { return q_.FieldByName(c).IsNull() ? 0 : q_.FieldByName(c).AsInteger(); }
    Currency M(const char* c) const { return q_.FieldByName(c).IsNull() ? Currency() : q_.FieldByName(c).AsCurrency(); }
    TDateTime D(const char* c) const { return q_.FieldByName(c).IsNull() ? TDateTime() : q_.FieldByName(c).AsDateTime(); }
    std::string Tipo() const { return T("TipoBilhete"); }

    void Tributacao() {
        cst_ = T("BPeTipoCST_Codigo");
        cstParcial_ = T("BPeTipoCST_CodigoParcial");
        if (!platform::SameText(T("Embarque_UF"), T("Desembarque_UF"))) return;
        auto pacote = platform::DataPacket::FromVariant(
            modulo_.ConsultasVenda().ConsultarUFReducaoBaseCalculoICMS(T("Embarque_UF")));
        if (!pacote || pacote->RowCount() == 0) return;
        const Currency r = Currency::FromPlainString(ReplaceAll(
            pacote->Value(0, size_t(pacote->FieldIndexOf("AliquotaReducaoBaseCalculo"))).AsString(), ",", "."));
        if (r > Currency()) {
            cst_ = cstParcial_ = "20";
            r_ = r;
            reducao_ = true;
        }
        bpe_.ReducaoICMSRO = reducao_;
    }

    void Identificacao() {
        auto& id = bpe_.Identificacao;
        id.Serie = T("ConsultaPublica");
        id.CodigoUF = platform::StrToInt(platform::Trim(T("AgenciaAutorizada_CodigoIBGE")));
        id.Modelo = "63";
        id.ModalidadeTransporte = 1;
        HoraEFusoAgenciaEmbarque(I("Embarque_Id"), id.DataHoraEmissao, bpe_.TimeZone);
        id.TipoEmissao = voucher_ ? 3 : 1;
        id.TipoBPe = 0;
        id.VersaoAplicativo = "1.00";
        id.PresencaComprador = 1;
        id.UFInicioViagem = T("Viagem_SeccInicioUF");
        id.CodigoInicioViagem = T("Viagem_SeccInicioIBGE");
        id.UFFimViagem = T("Viagem_SeccFimUF");
        id.CodigoFimViagem = T("Viagem_SeccFimIBGE");
    }

    void AgenciaEmitente() {
        PreencherAgenciaBPe(bpe_, q_);
        bpe_.Agencia.UtilizarDados = ParametroGlobal().AsBoolean("InformarAgenciaVoucherBpe");
        PreencherEmitenteBPe(bpe_, q_);
    }

    void Passagem() {
        PreencherPassagemBPe(modulo_, bpe_, q_);
        auto& ps = bpe_.Passagem;
        ps.TipoBilh = T("TipoBilh");
        ps.MensagemIntransferivel =
            modulo_.VerificaBilheteIntransferivel(I("Id")) == 1 ? "Este bilhete é intransferível" : "";
        ps.Passageiro.DataNascimento = D("Passageiro_DataNascimento");
        DocumentoPassageiroBPe(ps.Passageiro, T("Passageiro_NumDocto"), T("Passageiro_TipoDocto"));
    }

    // The ticket's own key row decides, never the reply the component kept from another
    // document of the session.
    void BPeExistente() {
        const std::string chave = platform::Trim(T("ChaveAcesso"));
        if (chave.empty()) return;
        auto& id = bpe_.Identificacao;
        auto& resp = bpe_.Resposta;
        if (chave.size() < 35 || !std::isdigit(static_cast<unsigned char>(chave[34])))
            throw platform::Exception("Chave de acesso inválida: " + chave);
        id.TipoEmissao = chave[34] - '0';
        if (id.TipoEmissao == 2) {
            id.ChaveAcesso = chave;
            id.Numero = platform::StrToInt(platform::Trim(T("Bilhete")));
            id.Serie = std::to_string(platform::StrToInt(platform::Trim(T("Serie"))));
            id.DataHoraEntradaContingencia = DataMaisHoraBPe(D("DataRegistro"), D("HoraRegistro"));
            id.JustificativaContingencia.clear();
            resp.DataHoraRecebimento = id.DataHoraEntradaContingencia;
            id.ViaImpressao = 1;
        } else if (!platform::Trim(T("Protocolo")).empty()) {
            resp.ChaveAcesso = chave;
            resp.URLQRCode = T("URLQRCode") + "?chBPe=" + chave + "&tpAmb=" + std::to_string(id.TipoAmbiente);
            resp.Protocolo = T("Protocolo");
            resp.DataHoraRecebimento = D("DataHoraRegistroBPe");
            resp.Serie = platform::StrToInt(platform::Trim(T("Serie")));
            resp.Numero = platform::StrToInt64(platform::Trim(T("Bilhete")));
            bpe_.Passagem.BilheteSerie = std::to_string(resp.Serie);
            bpe_.Passagem.BilheteNumero = std::to_string(resp.Numero);
        }
    }

    void Substituicao() {
        auto& s = bpe_.Substituicao;
        s.eSubstituicao = false;
        if (!e_.eSubstituicao) return;
        s.eSubstituicao = true;
        s.TipoSubstituicao = e_.TipoSubstituicao;
        bpe_.Identificacao.TipoBPe = 3;
        s.ChaveBilheteSubstituicao = e_.ChaveSubstituida;
        s.Protocolo = e_.ProtocoloSubstituido;
    }

    void Viagem() { PreencherViagemBPe(bpe_, q_); }

    void Beneficio(int tipo, const std::string& msg, const char* tipoMsg) {
        bpe_.Valor.TipoDesconto = tipo;
        bpe_.Valor.Msg = msg;
        if (tipoMsg) bpe_.Valor.TipoMsg = tipoMsg;
    }

    void TipoDesconto() {
        auto& val = bpe_.Valor;
        const std::string tipo = Tipo();
        const std::string bpe = T("BPeTipoDesconto_Codigo");
        const std::string tarifaTipo = T("TarifaTipo");
        liquida_ = tarifaTipo.empty() || EqualsIgnoreCase(tarifaTipo, "Líquida");
        val.TipoDesconto = 0;
        if (tipo.empty()) return;
        auto eh = [&](const char* t) { return EqualsIgnoreCase(tipo, t); };
        auto codigo = [&](const char* c) { return EqualsIgnoreCase(bpe, c); };
        if (IsOneOf(tipo, {"01", "02", "03", "07", "12", "15"}) || modulo_.ImpressaoVenda().TipoBilheteAcaoPromocional(tipo)) {
            if (liquida_) val.TipoDesconto = 1;
        } else if (eh("11") || codigo("02")) {
            const bool acao = T("Tipo") == "5";
            Beneficio(2, acao ? "AÇÃO MELHOR IDADE" : "Bilhete de viagem do idoso",
                      acao ? ""
                      : !EqualsIgnoreCase(bpe_.Passagem.OrigemUF, bpe_.Passagem.DestinoUF) ? "FED-Idoso Lei 10.741"
                                                                                          : "EST-Idoso Lei 1307");
        } else if (eh("08") || codigo("03")) {
            Beneficio(3, "Gratuidade de criança", "Criança Lei 2521");
        } else if (eh("23")) {
            Beneficio(3, "Gratuidade de criança", "Criança Lei 3006.2005");
        } else if (eh("06") || codigo("04")) {
            Beneficio(4, "Autorização de viagem - Passe livre", "Passe Lei 8.899");
        } else if (eh("18") || codigo("05")) {
            Beneficio(5, "Bilhete de viagem do estudante", "Lei 3948");
        } else if (IsOneOf(tipo, {"09", "16", "26"}) || codigo("08")) {
            const bool militar = tipo == "16" || tipo == "26";
            Beneficio(8, militar ? "Transporte militar gratuito" : kConvDocMsgAuditores, militar ? nullptr : kConvDocTipoMsgAuditores);
        } else if (eh("05") || codigo("09")) {
            Beneficio(9, "Passe livre empresarial", "Passe Lei 8.899");
        } else if (eh("10") || codigo("10")) {
            Beneficio(10, "Bilhete de viagem do jovem", "Lei 12.852");
        } else if (eh("17") && T("TipoCortesia") == "Funcionário") {
            Beneficio(8, kConvDocMsgAuditores, kConvDocTipoMsgAuditores);
        } else {
            val.TipoDesconto = 99;
            val.CodigoDesconto = T("Desconto_Id");
        }
    }

    void Componente(const char* tipo, const char* descricao, Currency valor) {
        auto& c = bpe_.Valor.Componentes.Add();
        c.Tipo = tipo;
        c.Descricao = descricao;
        c.Valor = valor.ToDouble();
    }

    void Valores() {
        auto& val = bpe_.Valor;
        const std::string tipo = Tipo();
        const Currency zero;
        intermediacao_ = voucher_ ? M("IntermediacaoValor") : zero;
        tarifaReal_ = M("TarifaReal");
        val.TarifaOriginal = tarifaReal_;
        if (EqualsIgnoreCase(tipo, "17")) {
            tarifa_ = desconto_ = tarifaReal_;
        } else {
            desconto_ = M("DescontoValor") < zero ? zero : M("DescontoValor");
            tarifa_ = M("Tarifa");
            seguro_ = M("Seguro");
            taxa_ = M("TaxaEmbarque");
            pedagio_ = M("Pedagio");
            balsa_ = M("Balsa");
            adicional_ = M("Adicional");
        }
        gratuito_ = EqualsIgnoreCase(tipo, "08") || EqualsIgnoreCase(tipo, "06") ||
                    EqualsIgnoreCase(T("BPeTipoDesconto_Codigo"), "03");
        if (EqualsIgnoreCase(tipo, "17")) {
            if (tarifa_ != zero) Componente("01", "Tarifa", tarifa_ + intermediacao_);
        } else if (gratuito_) {
            if (tarifaReal_ != zero) Componente("01", "Tarifa", tarifaReal_);
        } else if (tarifa_ + desconto_ + intermediacao_ != zero) {
            Componente("01", "Tarifa", tarifa_ + desconto_ + intermediacao_);
        }
        if (pedagio_ != zero) Componente("02", "Pedágio", pedagio_);
        if (balsa_ != zero) Componente("99", "Outros", balsa_);
        if (taxa_ != zero) Componente("03", "TaxaEmbarque", taxa_);
        if (seguro_ != zero) Componente("04", "Seguro", seguro_);

        const Currency encargos = tarifa_ + seguro_ + taxa_ + adicional_ + intermediacao_;
        Currency total, pago, desconto;
        if (EqualsIgnoreCase(tipo, "15")) {
            bpe_.Identificacao.PresencaComprador = 2;
            total = RoundTo(encargos + desconto_, -2);
            pago = RoundTo(encargos, -2);
            desconto = total - pago;
        } else if (gratuito_) {
            total = RoundTo(tarifaReal_, -2);
            desconto = total;
        } else if (EqualsIgnoreCase(tipo, "03")) {
            total = pago = RoundTo(encargos, -2);
        } else if (EqualsIgnoreCase(tipo, "17")) {
            total = RoundTo(encargos, -2);
            pago = RoundTo(total - desconto_, -2);
            desconto = RoundTo(desconto_, -2);
            if (T("TipoCortesia") == "Funcionário") tarifa_ = zero;
        } else {
            total = RoundTo(encargos + desconto_, -2);
            pago = RoundTo(encargos, -2);
            desconto = total - pago;
        }
        if (EqualsIgnoreCase(tipo, "03") || EqualsIgnoreCase(tipo, "14")) desconto = zero;
        if (EqualsIgnoreCase(tipo, "22")) desconto = total - pago;
        val.Total = total.ToDouble();
        val.Pago = pago.ToDouble();
        val.Desconto = desconto.ToDouble();
        val.Troco = 0;
        if ((val.TipoDesconto == 1 || val.TipoDesconto == 99) && desconto == zero) val.TipoDesconto = 0;
    }

    void ICMS() {
        auto& im = bpe_.Impostos;
        im.Tipo = tpICMS;
        Currency base = tarifa_;
        {
            platform::Query q(bpe_modulo::Gravacao());
            q.SetSQL("SELECT IF(b.eTarifa,1,0) AS eTarifa, IF(b.eTaxaEmbarque,1,0) AS eTaxaEmbarque, "
                     "IF(b.eSeguro,1,0) AS eSeguro, IF(b.ePedagio,1,0) AS ePedagio, IF(b.eBalsa,1,0) AS eBalsa "
                     "FROM UFBaseICMS b JOIN UF ON UF.Id = b.UF_Id WHERE UF.Sigla = :UF LIMIT 1");
            q.ParamByName("UF").SetAsString(T("Embarque_UF"));
            q.Open();
            if (!q.IsEmpty()) {
                base = Currency();
                if (q.FieldByName("eTarifa").AsInteger() == 1) base += tarifa_;
                if (q.FieldByName("eTaxaEmbarque").AsInteger() == 1) base += taxa_;
                if (q.FieldByName("eSeguro").AsInteger() == 1) base += seguro_;
                if (q.FieldByName("ePedagio").AsInteger() == 1) base += pedagio_;
                if (q.FieldByName("eBalsa").AsInteger() == 1) base += balsa_;
            }
        }
        im.ICMS.ValorBaseDeCalculo = base.ToDouble();
        im.ICMS.Valor = PercentualBPe(icms_, base).ToDouble();
        im.ICMS.ValorOutrosTributos = PercentualBPe(outros_, base).ToDouble();
        im.ICMS.Aliquota = CentavosBPe(icms_);
        im.ICMS.PercentualOutrosTributos = CentavosBPe(outros_);
        im.CST = cst_.empty() || base <= Currency() ? "00" : cst_;
        const int td = bpe_.Valor.TipoDesconto;
        if ((td == 2 || td == 5 || td == 10) && tarifa_ != Currency()) {
            im.CST = cstParcial_.empty() ? "00" : cstParcial_;
            im.ICMS.PercentualReducaoBaseCalculo = 50;
        }
        if (reducao_ && base > Currency()) {
            im.ICMS.PercentualReducaoBaseCalculo = (Currency(100) - r_).ToDouble();
            // As the tax rule has it: a fare that is not net reduces only the discount.
            const Currency nova = liquida_ ? PercentualBPe(r_, tarifa_)
                                           : RoundTo(tarifaReal_ - PercentualBPe(r_, desconto_), -2);
            im.ICMS.ValorBaseDeCalculo = nova.ToDouble();
            im.ICMS.Valor = PercentualBPe(icms_, nova).ToDouble();
        }
        bpe_.Valor.Intermediacao = M("IntermediacaoValor");
    }

    void Pagamentos() {
        platform::Query q(bpe_modulo::Gravacao());
        q.SetSQL(
            "SELECT Venda.Id, Venda.DataOperacao, VendaPagamento.Id AS PlanoPagamento_Id, "
            "VendaPagamento.Tipo AS FormaDePagamento, SUM(VendaPagamento.Valor) AS Valor, "
            "SUM(VendaPagamento.Valor) AS ValorPago, t.TotalPassagens, "
            "SUM(IF(t.Seguro > 0, t.Seguro / NULLIF(t.TotalPassagens, 0), 0)) AS TotalSeguroViagem, "
            "IFNULL(SUM(VendaPagamento.Valor) / NULLIF(t.TotalPassagens, 0), 0) AS ValorRateadoPorPassagem, "
            "VendaPagamentoItem.QtdParcela AS QtdParcelaTEF, VendaPagamentoItem.CartaoBandeira AS Bandeira, "
            "VendaPagamentoItem.AutorizacaoCodigo AS CodigoAutorizacao, "
            "CASE VendaPagamentoItem.CartaoBandeira WHEN 'Visa' THEN '1' WHEN 'Visa Electron' THEN '1' "
            "  WHEN 'Mastercard' THEN '2' WHEN 'American Express' THEN '3' WHEN 'Sorocred' THEN '4' "
            "  WHEN 'Elo Debito' THEN '5' WHEN 'Diners' THEN '6' ELSE '99' END AS BandeiraTEF_Id "
            "FROM VendaPagamento "
            "LEFT JOIN VendaPagamentoItem ON VendaPagamentoItem.VendaPagamento_Id = VendaPagamento.Id "
            "LEFT JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
            "JOIN (SELECT SUM(IF(TRIM(p.Modelo) = 'VOUCHER' AND p.TipoBilh <> '27', 1, 0)) AS TotalPassagens, "
            "             SUM(IF(TRIM(p.Modelo) = 'VOUCHER' AND p.TipoBilh = '27', p.Tarifa, 0)) AS Seguro "
            "        FROM VendaItemBPe i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE i.Venda_Id = :Venda) t "
            "WHERE VendaPagamento.Venda_Id = :Venda GROUP BY VendaPagamento.Tipo ORDER BY MIN(VendaPagamento.Id)");
        q.ParamByName("Venda").SetAsInteger(e_.Venda_Id);
        q.Open();
        log_.Passo("Carregar forma de pagamento");
        auto& val = bpe_.Valor;
        auto unico = [&](const char* forma, double valor) {
            auto& pg = bpe_.Pagamento.Add();
            pg.Forma = forma;
            pg.Valor = valor;
        };
        const double pagoMaisIntermediacao = CentavosBPe(Currency::FromDouble(val.Pago) + val.Intermediacao);
        if (!platform::Trim(T("PassagemSubstituida_Codigo")).empty()) {
            auto& ps = bpe_.PassagemSubstituida;
            ps.BilheteCodigo = T("PassagemSubstituida_Codigo");
            ps.BilheteModelo = T("PassagemSubstituida_Modelo");
            ps.BilheteSerie = T("PassagemSubstituida_Serie");
            ps.BilheteNumero = T("PassagemSubstituida_Bilhete");
            ps.DataHoraVenda = DataMaisHoraBPe(D("PassagemSubstituida_DataVenda"), D("PassagemSubstituida_HoraVenda"));
            unico("99", pagoMaisIntermediacao);
        } else if (I("Alp_Id") >= 1) {
            unico("99", pagoMaisIntermediacao);
        } else if (q.IsEmpty()) {
            unico(bpe_.Substituicao.eSubstituicao ? "99" : "01", val.Pago);
        } else {
            bool seguroRetirado = false;
            for (; !q.Eof(); q.Next()) {
                const std::string forma = bpe_modulo::TextoOuVazio(q.FieldByName("FormaDePagamento"));
                const Currency rateado = q.FieldByName("ValorRateadoPorPassagem").AsCurrency();
                const Currency seguro = q.FieldByName("TotalSeguroViagem").AsCurrency();
                Currency valor = rateado;
                if (!seguroRetirado && seguro != Currency() && rateado > seguro) {
                    valor = rateado - seguro;
                    seguroRetirado = true;
                }
                auto& pg = bpe_.Pagamento.Add();
                pg.Forma = forma == "Dinheiro"            ? "01"
                           : forma == "Cartão de débito"  ? "04"
                           : forma == "Cartão de crédito" ? "03"
                                                          : "99";
                pg.Valor = CentavosBPe(valor);
                if (forma == "Dinheiro") continue;
                pg.Cartao.TipoIntegracao = 1;
                pg.Cartao.CNPJ = bpe_.Emitente.CNPJ;
                pg.Cartao.Bandeira = platform::StrToInt(bpe_modulo::TextoOuVazio(q.FieldByName("BandeiraTEF_Id")));
                pg.Cartao.Autorizacao = bpe_modulo::TextoOuVazio(q.FieldByName("CodigoAutorizacao"));
                pg.Cartao.Valor = pg.Valor;
            }
        }
    }

    void TaxaVirtual() {
        if (!IsOneOfIgnoreCase(T("TipoBilh"), {"04", "13", "24", "25", "27"}) && M("TaxaEmb") != Currency() &&
            dadosreferencia::VerificarEmissaoTaxaVirtual(*Servidor().ConexaoMysqlGravacao(), T("Empresa"), T("CodEmb"), T("CodAgExt"))) {
            TRespostaEmbarqueVirtual resposta;
            TServicoEmbarqueVirtual servico(*bpe_modulo::Gravacao());
            const std::string orgao = dadosreferencia::RetornaOrgaoReguladorPassagem(*Servidor().ConexaoMysqlGravacao(), I("Id"));
            const double km = double(int64_t(q_.FieldByName("KMPercurso").IsNull() ? 0
                                                                                  : q_.FieldByName("KMPercurso").AsFloat()));
            if (servico.QRCode(T("Empresa"), T("CodEmb"), orgao, km, I("Id"), resposta)) {
                bpe_.TaxaVirtual.QRCode_TaxaVirtual = resposta.Bilhete;
                bpe_.TaxaVirtual.QRCode_TaxaDescricao = resposta.TarifaDescricao;
            } else {
                bpe_.TaxaVirtual.QRCode_Erro = resposta.Erro;
            }
        }
        log_.Passo("Taxa virtual");
        log_.Passo("Catraca curitiba");
    }

    void InformacoesAdicionais() {
        const TParametro& par = ParametroGlobal();
        const std::string inicio = par.AsString("InformacoesAdicionaisVoucherBPe");
        std::string t = platform::Trim(inicio).empty() ? std::string() : inicio + kConvDocCRLF;
        if (IsOneOf(Tipo(), {"06", "22", "10", "11"})) t += modulo_.RetornaDadosBeneficioPassageiro(I("Id")) + kConvDocCRLF;
        const int32_t dav = I("NumeroDAV");
        bpe_.Passagem.NumeroDAV = dav > 0 ? PadZerosInt(dav, 10) : std::string();
        const std::string& uf = bpe_.Passagem.OrigemUF;
        if (!uf.empty() && par.AsString("HabilitaPAFBPeUF").find(uf) != std::string::npos &&
            platform::Trim(T("Modelo")).substr(0, 3) == "BPE") {
            if (!bpe_.Passagem.NumeroDAV.empty()) t += "#DAV" + bpe_.Passagem.NumeroDAV + kConvDocCRLF;
            double x = 0, y = 0;
            try {
                platform::rpc::ServerModule::Create<TSMPrincipal>()->RetornaGeoLocalizacaoSeccionamento(
                    bpe_.Passagem.OrigemCodigo, x, y);
            } catch (const std::exception&) {
                x = y = 0;
            }
            t += fmt::format("#GPS{:.15g},{:.15g}", x, y) + kConvDocCRLF;
            t += std::string("#MD5") + kPAFBPeMD5;
        }
        auto& info = bpe_.InformacoesAdicionais;
        info.Contribuinte = platform::Trim(t);
        if (!info.Fisco.empty() || !info.Contribuinte.empty())
            modulo_.BPe_GravaInformacaoAdicional(I("Id"), info.Fisco, info.Contribuinte);
    }

    TSMBPe& modulo_;
    TEntradaConversaoBPe& e_;
    TKaBPE& bpe_;
    TLogConversaoBPe& log_;
    platform::Query q_;
    bool voucher_ = false;
    bool liquida_ = true;
    bool gratuito_ = false;
    bool reducao_ = false;
    std::string cst_, cstParcial_;
    Currency r_, icms_, outros_;
    Currency tarifa_, tarifaReal_, desconto_, seguro_, taxa_, pedagio_, balsa_, adicional_, intermediacao_;
};

}  // namespace

void PreencherDocumentoBPeConversao(TSMBPe& modulo, TEntradaConversaoBPe& entrada, TKaBPE& bpe,
                                    TLogConversaoBPe& log) {
    TConvDocPreenchimento(modulo, entrada, bpe, log).Executar();
}

// uServicoDigitacao: completion of an open-date ticket typed in against a real trip. The
// record comes back with the stretch settled on the line's resource, the direction, the
// company that runs the line, the agent's RMD, the outward ticket when the record is the
// return of an outward-and-return sale, and the priced fare with discounts, taxes and
// totals. Nothing is written. TServicoDigitacao (recording/uServicoDigitacao.h) and its
// publication on the sales module.
#include <string>

#include "base/KaUtils.h"
#include "base/uClassVendaPassagemAberta.h"
#include "base/uTipo_Agencia.h"
#include "base/uTipo_Tarifa.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uServicoDigitacao.h"
#include "sales/uSMVendas.h"
#include "schedules/KaHorario.h"

// Completes a typed ticket in one pass over a single record, which is both input and output. The
// stretch, direction, carrier and RMD come first, then a blocked line stops the call, then the
// sale's items are searched for the outward ticket. The order matters because the fare search
// takes the direction and the outward-and-return flag those steps leave in the record. The fare
// fields are filled last, from one search result. A failure part way raises an exception and
// leaves the fields already set in the record.
void TServicoDigitacao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::Digitacao>();
    t.Publish("CompletarDigitacao_v3", &TServicoDigitacao::CompletarDigitacao_v3, {"pPA"}).Reads();
}

void TServicoDigitacao::CompletarDigitacao_v3(TVendaPassagemAberta_v3& pPA) {
    platform::Connection* gravacao = &gravacao_;
    platform::Connection* leitura = &leitura_;

    TKaHorarioVerifica recurso;
    recurso.Connection = gravacao;
    // Comes before the look-ups below, which read the same origin, destination, boarding,
    // alighting and line codes from the record.
    recurso.VerificarRecurso_NEW(pPA.Origem_Codigo, pPA.Destino_Codigo, pPA.Embarque_Codigo, pPA.Desembarque_Codigo,
                                 pPA.Linha_Codigo, pPA.Sentido);

    // Whatever direction the record held is replaced here. A result of 1 gives "Ida" and any other
    // value gives "Volta", so there is no third outcome for an undecided stretch.
    pPA.Sentido = precificacao_.Seccionamento.BuscarSentido(pPA.Origem_Codigo, pPA.Destino_Codigo, pPA.Embarque_Codigo,
                                            pPA.Desembarque_Codigo, pPA.Linha_Codigo) == 1
                      ? "Ida"
                      : "Volta";

    {
        platform::Query q(leitura);
        q.SetSQL(
            "SELECT   PessoaEmpresa.Codigo,   Pessoa.NomeUsual FROM Linha JOIN Pessoa ON Pessoa.Id = Linha.Pessoa_Id "
            "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id WHERE Linha.Codigo = :Linha");
        q.ParamByName("Linha").SetAsString(pPA.Linha_Codigo);
        q.Open();
        // A line with no matching company leaves both company fields as they were sent. If the
        // joins return several rows, the first one is used.
        if (!q.IsEmpty()) {
            pPA.EmpresaViajou_Codigo = q.Fields(0).AsString();
            pPA.EmpresaViajou_NomeUsual = q.Fields(1).AsString();
        }
    }

    TTipoRmd rmd;
    precificacao_.Pessoa.BuscarTipoRmd(rmd, pPA.Funcionario_CodigoSAT);
    pPA.NumeroRmd = rmd.Codigo;
    pPA.TipoRmd_Descricao = rmd.Descricao;

    {
        // One row is enough to prove the block, hence the LIMIT 1. The test stands before the fare
        // search so that a blocked line is refused with its own message rather than priced.
        platform::Query q(leitura);
        q.SetSQL("SELECT 1 FROM LinhaBloqueadaVRK WHERE Codigo = :Linha LIMIT 1");
        q.ParamByName("Linha").SetAsString(pPA.Linha_Codigo);
        q.Open();
        if (!q.IsEmpty())
            throw platform::Exception("\r\rLinha \"" + pPA.Linha_Codigo +
                                      "\" bloqueada para vendas no VRK.\rUtilize o RavuvOdu para realizar vendas "
                                      "nessa linha.");
    }

    {
        platform::Query q(gravacao);
        q.SetSQL("CALL Proc_ConsVendaItem1(:Venda_Id)");
        q.ParamByName("Venda_Id").SetAsString(std::to_string(pPA.Venda_Id));
        q.Open();
        // Looks for the outward leg among the sale's items: for a record going B to A, an item
        // going A to B. Items of type 02 or 14 are passed over. The loop does not stop at a match,
        // so with two candidates the later row's Id is kept, and with none both fields stay as
        // sent.
        for (; !q.Eof(); q.Next()) {
            const std::string tipo = q.FieldByName("TipoBilh").AsString();
            if (platform::SameText(tipo, "02") || platform::SameText(tipo, "14")) continue;
            if (!platform::SameText(q.FieldByName("CodOrig").AsString(), pPA.Destino_Codigo) ||
                !platform::SameText(q.FieldByName("CodDes").AsString(), pPA.Origem_Codigo))
                continue;
            // An item with a non-zero value here is already paired, so it cannot serve as the
            // outward leg again.
            if (q.FieldByName("PassagemVendaCasada").AsInteger() != 0) continue;
            pPA.VendaCasada = true;
            pPA.Passagem_Id_Ida_VendaCasada = q.FieldByName("Id").AsInteger();
        }
    }

    const int32_t tipoVeiculo = precificacao_.Linha.TipoVeiculo_Id(pPA.Categoria_Codigo);
    // Stays 0 when no employee has this code or the person id is null, and the discount search
    // below then receives 0.
    int32_t funcionario = 0;
    {
        platform::Query q(leitura);
        q.SetSQL("SELECT Pessoa_Id FROM PessoaFuncionario WHERE CodigoSAT = :CodigoSAT ORDER BY Id LIMIT 1");
        q.ParamByName("CodigoSAT").SetAsString(pPA.Funcionario_CodigoSAT);
        q.Open();
        if (!q.IsEmpty() && !q.Fields(0).IsNull()) funcionario = q.Fields(0).AsInteger();
    }
    // One structure carries the search criteria in and the priced result out. Date and time are
    // split, so a trip at 10/05 14:30 is searched by 10/05 alone.
    TTarifaDesconto_v2 f;
    f.Linha_Codigo = pPA.Linha_Codigo;
    f.DataViagem = platform::DateOf(pPA.DataHoraViagem);
    f.DataVenda = platform::DateOf(pPA.DataVenda);
    f.DataSaida = platform::DateOf(pPA.DataSaida);
    f.HoraSaida = platform::TimeOf(pPA.HoraSaida);
    f.Origem_Codigo = pPA.Origem_Codigo;
    f.Destino_Codigo = pPA.Destino_Codigo;
    f.Embarque_Codigo = pPA.Embarque_Codigo;
    f.Desembarque_Codigo = pPA.Desembarque_Codigo;
    f.TipoVeiculo_Id = tipoVeiculo;
    f.BuscarLinhaEstadual = true;
    f.MostrarMsgErro = true;
    f.DescontoBusca.Tipos = "dtEfetivo";
    f.DescontoBusca.Horario_Sentido = pPA.Sentido;
    f.DescontoBusca.Agencia_Codigo = pPA.Agencia_Codigo;
    f.DescontoBusca.Funcionario_Id = funcionario;
    f.DescontoBusca.TipoVeiculo_Id = tipoVeiculo;
    // Depends on the item loop above: moved ahead of it, the search would miss a return leg found
    // there.
    f.DescontoBusca.VendaCasada = pPA.VendaCasada;
    if (!precificacao_.Calculo.BuscarTarifaDesconto_v2(f)) throw platform::Exception("Tarifa não disponível para origem x destino.");

    if (verificarPermissao_("actMarcarPassagemIdosoParcialForaPrazo", pPA.Usuario_Id))
        ctx_.LogServidor("Usuário " + std::to_string(pPA.Usuario_Id) +
                                     " com permissão para marcar idoso parcial - Bilhete " +
                                     std::to_string(pPA.Bilhete_Numero));

    const double aliquotaICMS = precificacao_.Tributos.ICMSAgencia(pPA.Origem_Codigo);
    const double aliquotaOutros = precificacao_.Tributos.OutrosTributos("OutrosTributos");
    // The fare search has already run by now, so a record with TemExcesso still fails when no fare
    // exists. Its direction, company, RMD and pairing are kept.
    if (pPA.TemExcesso) return;
    const TDesctoProgressivo_v2& p = f.DescontoProgressivo;
    // The taxes keep every decimal: the fiscal document rounds them itself.
    pPA.ICMS = p.Tarifa.ToDouble() * aliquotaICMS / 100;
    // The rates are percentages: a fare of 80.00 at 12 gives 80 * 12 / 100 = 9.60.
    pPA.Outros = p.Tarifa.ToDouble() * aliquotaOutros / 100;
    pPA.TarifaTela = p.Tarifa.ToDouble();
    pPA.DescontoEfetivo = p.DescEfetivo.ToDouble();
    pPA.DescontoRecurso = p.DescRecurso.ToDouble();
    pPA.TaxaEmbarque = f.TaxaEmbarque.ToDouble();
    pPA.Seguro = f.Seguro.ToDouble();
    pPA.Balsa = f.Balsa.ToDouble();
    pPA.Pedagio = f.Pedagio.ToDouble();
    // DescontoAutorizado and DescontoLimite are not set in this method, so they count as the
    // record brought them. A fare of 100 with discounts of 10, 5, 0 and 0 gives 85.
    pPA.TarifaLiquida =
        pPA.TarifaTela - pPA.DescontoRecurso - pPA.DescontoEfetivo - pPA.DescontoAutorizado - pPA.DescontoLimite;
    // ICMS and Outros are not added to the total. With 85 net, insurance 2, boarding fee 4, ferry
    // 0 and toll 3, it is 94.
    pPA.Total = pPA.TarifaLiquida + pPA.Seguro + pPA.TaxaEmbarque + pPA.Balsa + pPA.Pedagio;
    pPA.Desconto_Id = f.DescontoBusca.Efetivo.Id;
    pPA.TarifaReal = f.TarifaReal;
    pPA.TarifaPromocional = f.TarifaPromocional;
    pPA.DescontoValor = f.DescontoValor;
    pPA.DescontoPercentagem = f.DescontoPercentagem;
    pPA.DescontoMsgPassagem = f.DescontoMsgPassagem;
    pPA.DescontoBeneficio = f.DescontoBeneficio;
    pPA.TarifaTipo = f.TipoTarifa;
    // Drops any paid amount sent with the record, replacing it with a default-constructed one.
    pPA.ValorTotalPago = platform::Currency();
}

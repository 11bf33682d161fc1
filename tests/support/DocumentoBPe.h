// A filled BP-e document for the tests and the benchmark: a normal issue with a buyer, an
// agency, three value components and three payments (cash, credit card, debit card).
#pragma once

#include "bpe/KaBPe.h"
#include "platform/core/DateTime.h"

// Fills a BP-e whose parts agree with one another, so a test that changes one value may have to
// change others with it. The three components add up to the total (140.25 + 9.75 + 5.5 = 155.5),
// the payments to the amount paid (20 + 100 + 40 = 160), and the change is the difference, 4.5.
// Components and payments are appended with Add, so b should come in without any: a second call on
// the same b adds them again.
inline void PreencherDocumentoBPe(TKaBPE& b) {
    b.DadosVenda.VendaItemBPe_Id = 4711;
    b.Usuario_Id = 12;
    b.TimeZone = -180;
    auto& id = b.Identificacao;
    id.CodigoUF = 35;
    id.Serie = "1";
    id.Numero = 1234;
    // The key repeats other fields of the document: 35 is CodigoUF, 1905 the year and month of
    // issue, 11222333000181 the CNPJ of the issuer, 001 the series and 000001234 the number.
    // Change any of these and the key no longer matches.
    id.ChaveAcesso = "35190511222333000181630010000012341000012345";
    id.DataHoraEmissao = platform::EncodeDateTime(2019, 5, 1, 14, 30, 0);
    id.UFInicioViagem = "SP";
    id.CodigoInicioViagem = "3550308";
    id.UFFimViagem = "RJ";
    id.CodigoFimViagem = "3304557";

    auto& e = b.Emitente;
    e.CNPJ = "11222333000181";
    e.InscricaoEstadual = "110042490114";
    e.RazaoSocial = "Viação Exemplo Ltda";
    e.NomeFantasia = "Exemplo";
    e.CNAE = 4922101;
    e.CRT = 3;
    e.TAR = "123456";
    e.Endereco.Logradouro = "Avenida Central";
    e.Endereco.Numero = 1500;
    e.Endereco.Bairro = "Centro";
    e.Endereco.CodigoMunicipio = "3550308";
    e.Endereco.NomeMunicipio = "São Paulo";
    e.Endereco.UF = "SP";
    e.Endereco.CEP = "01001000";

    b.Comprador.Nome = "Maria da Silva";
    b.Comprador.CPF = "12345678909";
    b.Comprador.Endereco.Logradouro = "Rua Um";
    b.Comprador.Endereco.Numero = 10;
    b.Comprador.Endereco.CodigoMunicipio = "3550308";
    b.Comprador.Endereco.UF = "SP";
    b.Comprador.Endereco.Email = "maria@example.com";

    b.Agencia.OK = true;
    b.Agencia.UtilizarDados = true;
    b.Agencia.RazaoSocial = "Agência Central";
    b.Agencia.CNPJ = "99888777000166";
    b.Agencia.Endereco.Logradouro = "Rua da Estação";
    b.Agencia.Endereco.Numero = 5;
    b.Agencia.Endereco.CodigoMunicipio = "3550308";
    b.Agencia.Endereco.NomeMunicipio = "São Paulo";
    b.Agencia.Endereco.UF = "SP";

    auto& p = b.Passagem;
    p.OrigemCodigo = "0001";
    p.OrigemDescricao = "São Paulo";
    p.OrigemUF = "SP";
    p.DestinoCodigo = "0002";
    p.DestinoDescricao = "Rio de Janeiro";
    // Boarding is on the day of issue, at 22:00 against 14:30, and equals DataHoraViagem below.
    p.DataHoraEmbarque = platform::EncodeDateTime(2019, 5, 1, 22, 0, 0);
    p.Passageiro.Nome = "Maria da Silva";
    p.Passageiro.CPF = "12345678909";
    p.Passageiro.TipoDocumento = 1;
    p.Passageiro.NumeroDocumento = "12.345.678-9";
    p.Passageiro.DataNascimento = platform::EncodeDate(1980, 2, 29);

    auto& v = b.Viagem;
    v.CodigoLinha = "1001";
    v.DescricaoLinha = "São Paulo x Rio de Janeiro";
    v.TipoViagem = "00";
    v.DataHoraViagem = platform::EncodeDateTime(2019, 5, 1, 22, 0, 0);
    v.TipoServicoCategoria = 1;
    v.TipoTrecho = 1;
    v.Acomodacao = 2;
    v.PrefixoLinha = "12-0345-00";
    v.Poltrona = "07";

    b.Valor.Total = 155.5;
    b.Valor.Desconto = 0;
    b.Valor.Pago = 160;
    b.Valor.Troco = 4.5;
    const struct { const char* tipo; const char* descricao; double valor; } componentes[] = {
        {"01", "Tarifa", 140.25}, {"02", "Taxa de embarque", 9.75}, {"03", "Pedágio", 5.5}};
    for (const auto& c : componentes) {
        auto& item = b.Valor.Componentes.Add();
        item.Tipo = c.tipo;
        item.Descricao = c.descricao;
        item.Valor = c.valor;
    }

    b.Impostos.Tipo = tpICMS00;
    b.Impostos.CST = "00";
    // The base is the full total, and 12% of 155.5 gives the 18.66 of Valor.
    b.Impostos.ICMS.ValorBaseDeCalculo = 155.5;
    b.Impostos.ICMS.Aliquota = 12;
    b.Impostos.ICMS.Valor = 18.66;

    // Each payment is filled before the next Add, so no earlier reference is used after the list
    // has grown.
    auto& dinheiro = b.Pagamento.Add();
    dinheiro.Forma = "01";
    dinheiro.Valor = 20;
    auto& credito = b.Pagamento.Add();
    credito.Forma = "03";
    credito.Valor = 100;
    credito.Cartao.TipoIntegracao = 2;
    // The card amount repeats the amount of the payment, here and for the debit card, while cash
    // leaves Cartao untouched.
    credito.Cartao.Valor = 100;
    credito.Cartao.CNPJ = "01027058000191";
    credito.Cartao.Bandeira = 2;
    credito.Cartao.Autorizacao = "A-123456";
    auto& debito = b.Pagamento.Add();
    debito.Forma = "04";
    debito.Valor = 40;
    debito.Cartao.TipoIntegracao = 2;
    debito.Cartao.Valor = 40;
    debito.Cartao.CNPJ = "01027058000191";
    debito.Cartao.Bandeira = 1;
    debito.Cartao.Autorizacao = "778899";

    // The CR LF inside the text is part of the value, so whatever writes the document meets a line
    // break here.
    b.InformacoesAdicionais.Fisco = "Documento emitido por ME\r\nOptante do Simples";
    b.InformacoesAdicionais.Contribuinte = "Boa viagem!";
}

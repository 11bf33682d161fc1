// uPacotePassagem: the priced ticket row writer and the marked-seat reader.
#include "sales/confirmation/uPacotePassagem.h"

#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Field.h"
#include "platform/packet/DataPacket.h"

using platform::Variant;

TPacotePassagem::TPacotePassagem(const Variant& FcdsPassagem, bool SemObrigatorios) {
    platform::DataPacket::FromVariant(FcdsPassagem)->LoadIntoMemTable(cds_);
    cds_.SetFiltered(false);
    cds_.SetIndexFieldNames("");
    cds_.EmptyDataSet();
    if (SemObrigatorios)
        for (const char* campo : {"DataVenda", "Passageiro_Nome"})
            if (platform::Field* f = cds_.FindField(campo)) f->SetRequired(false);
}

void TPacotePassagem::NovaLinha() { cds_.Append(); }

void TPacotePassagem::Confirmar() { cds_.Post(); }

void TPacotePassagem::Cancelar() {
    if (cds_.State() == platform::DataSetState::Insert || cds_.State() == platform::DataSetState::Edit) cds_.Cancel();
}

bool TPacotePassagem::Presente(std::string_view Campo) const { return FieldExistsByDisplayName(cds_, Campo); }

void TPacotePassagem::Gravar(std::string_view Campo, const Variant& Valor) {
    ForceFieldValue(cds_.FieldByName(Campo), Valor);
}

void TPacotePassagem::GravarSePresente(std::string_view Campo, const Variant& Valor) {
    if (Presente(Campo)) Gravar(Campo, Valor);
}

Variant TPacotePassagem::Valor(std::string_view Campo) const { return cds_.FieldByName(Campo).Value(); }

Variant TPacotePassagem::Pacote() {
    Cancelar();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds_)));
}

TMarcacaoNova::TMarcacaoNova(const Variant& FcdsMarcacaoNova, const Variant& FcdsMarcacaoConexao, bool Conexao)
    : pacote_(Conexao ? FcdsMarcacaoConexao : FcdsMarcacaoNova) {
    platform::DataPacket::FromVariant(pacote_)->LoadIntoMemTable(tabela_);
    tabela_.SetIndexFieldNames("TipoMarcacao;Marcacao_Sentido;Poltrona");
    tabela_.SetFilter("TipoMarcacao = 'Nova'");
    tabela_.SetFiltered(true);
    tabela_.First();
}

int TMarcacaoNova::Quantidade() const { return tabela_.RecordCount(); }

bool TMarcacaoNova::Proxima(TPoltronaMarcada& p) {
    if (primeira_) {
        primeira_ = false;
        tabela_.First();
    } else {
        tabela_.Next();
    }
    if (tabela_.Eof()) return false;
    auto texto = [&](const char* c) { return tabela_.FieldByName(c).AsString(); };
    auto inteiro = [&](const char* c) { return tabela_.FieldByName(c).AsInteger(); };
    p = TPoltronaMarcada{};
    p.TipoMarcacao = texto("TipoMarcacao");
    p.Marcacao_Sentido = texto("Marcacao_Sentido");
    p.Poltrona = inteiro("Poltrona");
    p.Viagem_Id = inteiro("Viagem_Id");
    p.Empresa_Codigo = texto("Empresa_Codigo");
    p.Linha_Codigo = texto("Linha_Codigo");
    p.Linha_Descricao = texto("Linha_Descricao");
    p.Linha_Prefixo = texto("Linha_Prefixo");
    p.Sentido = texto("Sentido");
    p.Categoria_Codigo = texto("Categoria_Codigo");
    p.Origem_Codigo = texto("Origem_Codigo");
    p.Destino_Codigo = texto("Destino_Codigo");
    p.Embarque_Codigo = texto("Embarque_Codigo");
    p.Desembarque_Codigo = texto("Desembarque_Codigo");
    p.DataHoraSaida = tabela_.FieldByName("DataHoraSaida").AsDateTime();
    p.DataHoraViagem = tabela_.FieldByName("DataHoraViagem").AsDateTime();
    p.Modelo = texto("Modelo");
    p.Codigo = texto("Codigo");
    p.Serie = texto("Serie");
    // The form number travels as text; a seat without one has none.
    const std::string bilhete = platform::Trim(texto("Bilhete"));
    p.Bilhete = bilhete.empty() ? 0 : platform::StrToInt(bilhete);
    p.Semaforo_Id = inteiro("Semaforo_Id");
    return true;
}

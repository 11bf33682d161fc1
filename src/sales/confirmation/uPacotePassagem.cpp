// uPacotePassagem: the priced ticket row writer and the marked-seat reader.
#include "sales/confirmation/uPacotePassagem.h"

#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Field.h"
#include "platform/packet/DataPacket.h"

using platform::Variant;

// Turns the client's ticket packet into an empty table with the same columns, fills it with priced
// rows, and walks the marked seats those rows come from. On the writing side a row is opened, its
// values are forced in and it is posted; GravarLinha does all three for one TRespostaPoltrona,
// passing each member through TEscritaResposta, which picks the conversion and skips empty
// optionals. Pacote then packs the posted rows. On the reading side TMarcacaoNova filters and
// sorts a loaded table, and Proxima steps through it. Both sides keep a cursor in their table, so
// the order of calls matters.
TPacotePassagem::TPacotePassagem(const Variant& FcdsPassagem, bool SemObrigatorios) {
    platform::DataPacket::FromVariant(FcdsPassagem)->LoadIntoMemTable(cds_);
    cds_.SetFiltered(false);
    // With no index fields the rows stay in the order they were posted, which is the order Pacote
    // promises. An index left over from the packet could reorder them.
    cds_.SetIndexFieldNames("");
    cds_.EmptyDataSet();
    // FindField gives null for a column the packet lacks, so a missing one is skipped here instead
    // of failing the constructor. The columns themselves stay; only their required mark is lifted.
    if (SemObrigatorios)
        for (const char* campo : {"DataVenda", "Passageiro_Nome"})
            if (platform::Field* f = cds_.FindField(campo)) f->SetRequired(false);
}

void TPacotePassagem::NovaLinha() { cds_.Append(); }

void TPacotePassagem::Confirmar() { cds_.Post(); }

// Acts only while a row is open for insert or edit. After Confirmar, or before the first
// NovaLinha, it does nothing, so Pacote can call it at any point.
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

namespace {

// The one conversion of each member kind to the value its column receives.
Variant ValorDaResposta(int32_t v) { return Variant(int64_t(v)); }
Variant ValorDaResposta(const std::string& v) { return Variant(v); }
Variant ValorDaResposta(platform::Currency v) { return Variant(v); }
// The bool overload has to exist: without it a flag would be promoted to int and reach its column
// as the integer 0 or 1 instead of a boolean.
Variant ValorDaResposta(bool v) { return Variant(v); }
Variant ValorDaResposta(double v) { return Variant(v); }
Variant ValorDaResposta(platform::TDateTime v) { return Variant(v); }

// Writes the members of one row; an empty optional leaves its column alone.
class TEscritaResposta {
public:
    explicit TEscritaResposta(TPacotePassagem& p) : p_(p) {}
    template <class T>
    void operator()(const char* c, const T& v) {
        p_.Gravar(c, ValorDaResposta(v));
    }
    // An optional argument matches both templates, and the compiler prefers this more specialised
    // one. Making a member of TRespostaPoltrona optional therefore changes its writing from
    // unconditional to conditional without touching the call. An optional holding 0 still writes
    // 0; only an empty one is skipped.
    template <class T>
    void operator()(const char* c, const std::optional<T>& v) {
        if (v) p_.Gravar(c, ValorDaResposta(*v));
    }
    template <class T>
    void SePresente(const char* c, const T& v) {
        p_.GravarSePresente(c, ValorDaResposta(v));
    }
    // Two conditions must hold before anything is written: the optional has a value and the packet
    // has the column. Failing either leaves the row as it is and raises nothing.
    template <class T>
    void SePresente(const char* c, const std::optional<T>& v) {
        if (v) p_.GravarSePresente(c, ValorDaResposta(*v));
    }

private:
    TPacotePassagem& p_;
};

}  // namespace

// Each column name is paired by hand with its member, so a new member of TRespostaPoltrona is not
// written until a line is added here. If a write throws midway, Confirmar is not reached and the
// row stays open until Cancelar, directly or through Pacote, drops it.
void TPacotePassagem::GravarLinha(const TRespostaPoltrona& r) {
    NovaLinha();
    TEscritaResposta g(*this);
    g("Viagem_Id", r.Viagem_Id);
    g("Empresa_Codigo", r.Empresa_Codigo);
    g("Linha_Codigo", r.Linha_Codigo);
    g("Linha_Descricao", r.Linha_Descricao);
    g("Prefixo", r.Prefixo);
    g("Sentido", r.Sentido);
    g("Categoria_Codigo", r.Categoria_Codigo);
    g("Origem_Codigo", r.Origem_Codigo);
    g("Destino_Codigo", r.Destino_Codigo);
    g("Embarque_Codigo", r.Embarque_Codigo);
    g("Desembarque_Codigo", r.Desembarque_Codigo);
    g("eOperacaoSimultanea", r.eOperacaoSimultanea);
    g("Origem_Nome", r.Origem_Nome);
    g("Destino_Nome", r.Destino_Nome);
    g("Embarque_Nome", r.Embarque_Nome);
    g("Desembarque_Nome", r.Desembarque_Nome);
    g("DataHoraSaida", r.DataHoraSaida);
    g("DataHoraViagem", r.DataHoraViagem);
    g("Poltrona", r.Poltrona);
    g("MotivoViagem", r.MotivoViagem);
    g("Bilhete_Empresa", r.Bilhete_Empresa);
    g("Bilhete_Modelo", r.Bilhete_Modelo);
    g("Bilhete_Serie", r.Bilhete_Serie);
    g("Bilhete_Numero", r.Bilhete_Numero);
    g("Passageiro_Nome", r.Passageiro_Nome);
    g("Passageiro_CPF", r.Passageiro_CPF);
    g("Passageiro_RG", r.Passageiro_RG);
    g("Passageiro_Telefone", r.Passageiro_Telefone);
    g("Passageiro_Celular", r.Passageiro_Celular);
    g("Passageiro_Email", r.Passageiro_Email);
    g("Pessoa_Id", r.Pessoa_Id);
    g("Passageiro_OrgaoExp", r.Passageiro_OrgaoExp);
    g("Marcacao_Sentido", r.Marcacao_Sentido);
    g("SeguroViagem", r.SeguroViagem);
    g.SePresente("Precificacao_Id", r.Precificacao_Id);
    g.SePresente("MemoriaDeCalculo", r.MemoriaDeCalculo);
    g.SePresente("TarifaPraticada", r.TarifaPraticada);
    g.SePresente("TarifaPrecificada", r.TarifaPrecificada);
    g("ClasseTarifaria_Id", r.ClasseTarifaria_Id);
    g("ClasseTarifaria_Descricao", r.ClasseTarifaria_Descricao);
    g("ClasseTarifaria_Tipo", r.ClasseTarifaria_Tipo);
    g("ClasseTarifaria_Percentual", r.ClasseTarifaria_Percentual);
    g("ClasseTarifaria_ValorAcrescimo", r.ClasseTarifaria_ValorAcrescimo);
    g("DescontoAutorizado", r.DescontoAutorizado);
    g("Tipo", r.Tipo);
    g("Desconto_Id", r.Desconto_Id);
    g("TarifaReal", r.TarifaReal);
    g("TarifaPromocional", r.TarifaPromocional);
    g("TarifaTipo", r.TarifaTipo);
    // Decides what a missing RecursoTipo column means: with the flag set the write fails the row,
    // without it the value is dropped. An empty RecursoTipo writes nothing in either branch,
    // because the optional is tested before the column is looked up.
    if (r.RecursoTipoExigido)
        g("RecursoTipo", r.RecursoTipo);
    else
        g.SePresente("RecursoTipo", r.RecursoTipo);
    g("DescontoValor", r.DescontoValor);
    g("DescontoPercentagem", r.DescontoPercentagem);
    g("DescontoMsgPassagem", r.DescontoMsgPassagem);
    g("DescontoLiquido", r.DescontoLiquido);
    g("DescontoBeneficio", r.DescontoBeneficio);
    g("ValorTotalPago", r.ValorTotalPago);
    g("Seguro", r.Seguro);
    g("SeguroTemp", r.SeguroTemp);
    g("Adicional", r.Adicional);
    g("AdicionalTemp", r.AdicionalTemp);
    g("TaxaEmbarque", r.TaxaEmbarque);
    g("TaxaEmbarqueTemp", r.TaxaEmbarqueTemp);
    // The toll and ferry members are plain values, not optionals, so a packet that has these
    // columns receives 0 when there is no charge, not NULL.
    g.SePresente("Pedagio", r.Pedagio);
    g.SePresente("PedagioTemp", r.PedagioTemp);
    g.SePresente("Balsa", r.Balsa);
    g.SePresente("BalsaTemp", r.BalsaTemp);
    g("Contrato_ItinerarioID", r.Contrato_ItinerarioID);
    g("Contrato_ValorAcrescimo", r.Contrato_ValorAcrescimo);
    g("Contrato_ValorDesconto", r.Contrato_ValorDesconto);
    g("ICMS", r.ICMS);
    g("Outros", r.Outros);
    g("TarifaGravar", r.TarifaGravar);
    g("TarifaTela", r.TarifaTela);
    g("DescontoRecurso", r.DescontoRecurso);
    g("DescontoEfetivo", r.DescontoEfetivo);
    g("DescontoLimite", r.DescontoLimite);
    // Always written: a recorded ticket without a sale date clears the column.
    Gravar("DataVenda", r.DataVenda ? Variant(*r.DataVenda) : Variant::Null());
    g("Registrada", r.Registrada);
    g("Semaforo_Id", r.Semaforo_Id);
    g("TarifaPadrao", r.TarifaPadrao);
    Confirmar();
}

// Reads through the current row of the table, so call it between NovaLinha and Confirmar. Check
// Presente first when the column may be absent.
Variant TPacotePassagem::Valor(std::string_view Campo) const { return cds_.FieldByName(Campo).Value(); }

// Drops a row still open before packing, so a seat abandoned halfway does not reach the client.
// Rows already posted are not affected.
Variant TPacotePassagem::Pacote() {
    Cancelar();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds_)));
}

// The choice of packet is made once, here. Sort and filter are set on tabela_ alone and pacote_ is
// not written again, which is how Pacote can give back the rows that are not "Nova" too.
TMarcacaoNova::TMarcacaoNova(const Variant& FcdsMarcacaoNova, const Variant& FcdsMarcacaoConexao, bool Conexao)
    : pacote_(Conexao ? FcdsMarcacaoConexao : FcdsMarcacaoNova) {
    platform::DataPacket::FromVariant(pacote_)->LoadIntoMemTable(tabela_);
    // Under the filter TipoMarcacao has one value, so the order really comes from the direction
    // and then the seat: A/7, B/3, A/5 are confirmed as A/5, A/7, B/3.
    tabela_.SetIndexFieldNames("TipoMarcacao;Marcacao_Sentido;Poltrona");
    tabela_.SetFilter("TipoMarcacao = 'Nova'");
    tabela_.SetFiltered(true);
    tabela_.First();
}

int TMarcacaoNova::Quantidade() const { return tabela_.RecordCount(); }

bool TMarcacaoNova::Proxima(TPoltronaMarcada& p) {
    // The first call must position on the first row instead of moving on, or that seat would be
    // skipped. With two seats, call one reads the first, call two the second, and call three
    // reaches the end and returns false. With none, the first call already returns false.
    if (primeira_) {
        primeira_ = false;
        tabela_.First();
    } else {
        tabela_.Next();
    }
    // Leaves before p is touched, so after a false return the caller's variable still holds the
    // previous seat.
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
    // Blank text is turned into 0 without reaching StrToInt. For example " 0451 " is trimmed to
    // "0451" and becomes 451.
    p.Bilhete = bilhete.empty() ? 0 : platform::StrToInt(bilhete);
    p.Semaforo_Id = inteiro("Semaforo_Id");
    return true;
}

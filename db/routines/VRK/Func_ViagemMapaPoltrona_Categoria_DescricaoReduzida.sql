DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_Categoria_DescricaoReduzida(pMapaPoltrona_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN IFNULL((SELECT GROUP_CONCAT(tv.Descricao_Reduzida ORDER BY m.PoltronaInicial, m.Id SEPARATOR ',')
                 FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
                 WHERE m.MapaPoltrona_Id = pMapaPoltrona_Id), '');
END //
DELIMITER ;
